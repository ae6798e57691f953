#include "app/features/windows/windows_tunnel/service/transfer_setup.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {

namespace {

// Runs after curl has loaded the platform's authorities into the context, so the extra one
// is added to them rather than replacing them.
CURLcode addAuthority(CURL*, void* sslContext, void* file) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const auto* path = static_cast<const std::string*>(file);
    return X509_STORE_load_file(store, path->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

void verifyTls(net::CurlTransfer& transfer, const ServiceEndpoint& endpoint) {
    transfer.set(CURLOPT_SSL_VERIFYPEER, 1L);
    transfer.set(CURLOPT_SSL_VERIFYHOST, 2L);
    // curl on OpenSSL has no authority bundle of its own on Windows, so without this every
    // service request would fail verification there: the option makes it read the system's
    // certificate store. Elsewhere curl ignores it and reads the system's bundle file as ever.
    transfer.set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // curl can keep the parsed authorities between connections, which saves tens of
    // milliseconds of CPU on every request. It only does so when they come from the bundle file
    // alone (Debian's libcurl also names a certificate folder), and the kept store also holds
    // the extra authority added below, so it is kept only for the one authority set the process
    // started with; any other set is loaded afresh each time.
    static const std::string keptFor = endpoint.extraCaFile;
    transfer.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    transfer.set(CURLOPT_CA_CACHE_TIMEOUT, endpoint.extraCaFile == keptFor ? 86400L : 0L);
    if (!endpoint.extraCaFile.empty()) {
        transfer.set(CURLOPT_SSL_CTX_FUNCTION, &addAuthority);
        transfer.set(CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&endpoint.extraCaFile));
    }
}

void direct(net::CurlTransfer& transfer) {
    transfer.set(CURLOPT_PROXY, "");
    transfer.set(CURLOPT_NOPROXY, "*");
}

std::exception_ptr transferFailure(CURLcode code, const net::CurlTransfer& transfer) {
    const std::string text = transfer.errorText(code);
    const long os = transfer.osError();
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return std::make_exception_ptr(TimeoutError(text));
        case CURLE_COULDNT_RESOLVE_HOST:
            return std::make_exception_ptr(IoError(text, kHostNotFoundCode));
        case CURLE_WRITE_ERROR:
            return std::make_exception_ptr(FormatError("answer too large"));
        case CURLE_ABORTED_BY_CALLBACK:
            return std::make_exception_ptr(StateError("request aborted"));
        default:
            return std::make_exception_ptr(
                IoError(text, os != 0 ? std::optional<int>(static_cast<int>(os)) : std::nullopt));
    }
}

bool headerSafe(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace vamu::tunnel
