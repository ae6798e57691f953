// mac1, mac2 and cookie replies: the responder's defence against floods of initiations from
// addresses that cannot receive.
#pragma once

#include <array>
#include <span>

#include "windows-awg/device/handshake.h"

namespace vamu::awg {

constexpr auto kCookieLifetime = std::chrono::seconds(120);

using CookieReplyMessage = std::array<std::uint8_t, kCookieReplySize>;

// Verifies the macs of messages sent to us and makes cookie replies.
class CookieChecker {
public:
    explicit CookieChecker(const Key& ownPublic);
    ~CookieChecker();
    // macOffset is where mac1 starts; mac2 follows it.
    bool mac1Valid(std::span<const std::uint8_t> message, std::size_t macOffset) const;
    bool mac2Valid(std::span<const std::uint8_t> message, std::size_t macOffset,
                   std::span<const std::uint8_t> source, TimePoint now);
    CookieReplyMessage createReply(std::span<const std::uint8_t> message, std::size_t macOffset,
                                   std::uint32_t receiver, std::uint32_t header,
                                   std::span<const std::uint8_t> source, TimePoint now);

private:
    Mac cookieFor(std::span<const std::uint8_t> source, TimePoint now);
    Hash mac1Key_{};
    Hash cookieKey_{};
    Key secret_{};
    TimePoint secretCreated_{};
    bool secretSet_ = false;
};

// Adds the macs to messages we send to one peer and keeps the cookie it gave us.
class CookieGenerator {
public:
    explicit CookieGenerator(const Key& peerPublic);
    ~CookieGenerator();
    void addMacs(std::span<std::uint8_t> message, std::size_t macOffset, TimePoint now);
    bool consumeReply(std::span<const std::uint8_t> reply, TimePoint now);
    bool hasCookie(TimePoint now) const;

private:
    Hash mac1Key_{};
    Hash cookieKey_{};
    Mac cookie_{};
    TimePoint cookieTime_{};
    bool cookieSet_ = false;
    Mac lastMac1_{};
    bool lastMac1Set_ = false;
};

}  // namespace vamu::awg
