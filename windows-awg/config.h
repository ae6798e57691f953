// The helper's one input: a JSON object read once from standard input.
#pragma once

#include <asio/ip/address.hpp>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vamu::awg {

constexpr std::size_t kConfigLimit = 65536;

struct HelperConfig {
    std::vector<asio::ip::address> addresses;
    std::int64_t mtu = 0;
    std::int64_t port = 0;
    std::string settings;
    std::string password;

    HelperConfig() = default;
    HelperConfig(HelperConfig&&) = default;
    HelperConfig& operator=(HelperConfig&&) = default;
    ~HelperConfig();
};

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads at most kConfigLimit bytes; the first JSON value in them is the configuration.
std::string readLimited(std::istream& in);
// Decodes members by name without regard to case; throws ConfigError.
HelperConfig decodeConfig(const std::string& text);
// Throws ConfigError on the first rule that fails, in the fixed order of the checks.
void validateConfig(const HelperConfig& config);

}  // namespace vamu::awg
