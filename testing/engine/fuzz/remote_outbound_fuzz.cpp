// libFuzzer harness for the profile parsers. The first byte picks the form, so the fuzzer
// reaches the JSON inside a VMess link without having to find valid base64 first. Every input
// must end in an outbound that serialises, or in a FormatError; anything else is a crash.
// fuzz-source: app/features/windows/windows_tunnel/engine/remote_outbound.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/vmess_outbound.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/outbound_transport.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/ss_outbound.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/profile_text.cpp
// fuzz-source: app/features/windows/windows_tunnel/engine/profile_uri.cpp
// fuzz-source: app/core/json/json_reader.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: testing/engine/fuzz/seeds

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/remote_outbound.h"

namespace {

std::string base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) {
        out += alphabet[(bits << (6 - count)) & 63];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string profile;
    switch (data[0] % 4) {
        case 0:
            profile = rest;
            break;
        case 1:
            profile = "vmess://" + base64(rest);
            break;
        case 2:
            profile = "ss://" + rest;
            break;
        default:
            profile = "vless://" + rest;
            break;
    }
    try {
        const auto outbound = vamu::tunnel::remoteOutbound(profile);
        (void)outbound.dump();
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
