// Name lookups through the tunnel: plain DNS queries over the userspace stack's UDP to the
// stack's DNS server, so no name ever leaks to the local network.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "windows-awg/stack/lwip_stack.h"

namespace vamu::awg {

std::vector<std::uint8_t> buildQuery(std::uint16_t id, const std::string& name, std::uint16_t type);
// The first address of the given type in a response to query id, if any.
std::optional<asio::ip::address> parseAnswer(std::span<const std::uint8_t> response,
                                             std::uint16_t id, std::uint16_t type);

// Throws StreamError when the name has no address or the deadline passes.
asio::awaitable<asio::ip::address> resolve(Stack& stack, const std::string& name,
                                           std::chrono::steady_clock::time_point deadline);

}  // namespace vamu::awg
