#pragma once
// What a test asks the stand-in engine to prove before it answers its control API: that a
// connection through the document's remote outbound (a bridge's SOCKS5 proxy) reaches a given
// echo service, as the real engine's traffic would.

#include <nlohmann/json.hpp>
#include <string>

namespace vamu::stand_in {

// Connects through the SOCKS5 outbound of `document` to `target` ("a.b.c.d:port"), sends a
// line and expects it back within 10 s. Empty on success, else what failed.
std::string reachThroughOutbound(const nlohmann::json& document, const std::string& target);

}  // namespace vamu::stand_in
