// AmneziaWG's disguise of the WireGuard messages: junk and signature packets before each
// initiation, random padding in front of each message, configurable header values, and this
// project's header protection, random trailers and extra content padding.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "windows-awg/device/messages.h"
#include "windows-awg/settings.h"

namespace vamu::awg {

struct OpenedMessage {
    MessageKind kind;
    std::span<std::uint8_t> message;  // header bytes restored, padding and trailer removed
};

class Obfuscation {
public:
    Obfuscation() = default;
    explicit Obfuscation(const ObfuscationSettings& settings);

    // A header value for a new message of this kind (a random one when a range is set).
    std::uint32_t header(MessageKind kind) const;
    std::size_t padding(MessageKind kind) const { return s_.padding[index(kind)]; }

    // The message sits at packet[padding(kind)..]; fills the padding, protects the header and
    // appends the trailer, leaving the finished datagram in packet.
    void seal(MessageKind kind, std::vector<std::uint8_t>& packet) const;
    // The same in place: the message ends at length, and trailerRoom() bytes after it are
    // spare. Returns the finished datagram's length. Several threads may seal at once.
    std::size_t seal(MessageKind kind, std::span<std::uint8_t> packet, std::size_t length) const;
    std::size_t trailerRoom() const { return s_.randomTrailers ? kMaxTrailer : 0; }
    // Works in place on a received datagram; nullopt when it is none of our messages.
    std::optional<OpenedMessage> open(std::span<std::uint8_t> datagram) const;

    // The signature packets and junk packets that go out before an initiation, in order.
    std::vector<std::vector<std::uint8_t>> beforeInitiation(std::uint64_t counter,
                                                            std::uint64_t unixSeconds) const;
    // Zero bytes to add after a plaintext of this length (standard: up to a multiple of 16).
    std::size_t contentPadding(std::size_t length, std::size_t mtu) const;

private:
    static constexpr std::size_t kMaxTrailer = 16;
    static std::size_t index(MessageKind k) { return static_cast<std::size_t>(k); }
    void protectHeader(std::span<std::uint8_t> message) const;
    ObfuscationSettings s_;
};

}  // namespace vamu::awg
