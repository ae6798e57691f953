#pragma once
// Settings and failure names shared by the service's two clients.

#include <curl/curl.h>

#include <exception>
#include <string>

#include "app/core/net/curl_transfer.h"
#include "app/core/net/resolve.h"
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"

namespace vamu::tunnel {

inline constexpr char kUserAgent[] = "Vamunet/9.20 (windows)";

// The Windows socket code of an unknown host name (WSAHOST_NOT_FOUND), used for that failure on
// every platform so that callers tell "DNS unavailable" apart the same way everywhere.
using net::kHostNotFoundCode;

// Peer and name verification on, the platform's trust store plus the endpoint's extra
// authority when it names one.
void verifyTls(net::CurlTransfer& transfer, const ServiceEndpoint& endpoint);

// No system or environment proxy, whatever the environment says.
void direct(net::CurlTransfer& transfer);

// The failure a finished transfer's curl result stands for.
std::exception_ptr transferFailure(CURLcode code, const net::CurlTransfer& transfer);

// Text that may go into a header line: no line breaks or other control characters.
bool headerSafe(const std::string& text);

}  // namespace vamu::tunnel
