/*
 * Both ends of the cookie exchange. The generator stamps outgoing messages with mac1 and, while it
 * holds a cookie, mac2; the checker verifies them and can answer with an encrypted cookie, which
 * the generator opens for its next messages. The two agree on keys because the checker derives
 * them from its own public key and the generator from its peer's. Spans passed in must reach past
 * the macs, as offsets are not checked here.
 */
#include "windows-awg/device/cookie.h"

#include <cstring>
#include <string_view>

namespace vamu::awg {
namespace {

// The label separates the two keys: the same public key gives unrelated values for mac1 and for
// cookie encryption.
Hash labelled(std::string_view label, const Key& key) {
    return hash({Bytes(reinterpret_cast<const std::uint8_t*>(label.data()), label.size()), key});
}

}  // namespace

CookieChecker::CookieChecker(const Key& ownPublic)
    : mac1Key_(labelled("mac1----", ownPublic)), cookieKey_(labelled("cookie--", ownPublic)) {}

CookieChecker::~CookieChecker() {
    wipe(secret_);
}

bool CookieChecker::mac1Valid(std::span<const std::uint8_t> m, std::size_t off) const {
    const Mac expected = mac(mac1Key_, {m.first(off)});
    return constantTimeEqual(expected, m.subspan(off, kMacSize));
}

Mac CookieChecker::cookieFor(std::span<const std::uint8_t> source, TimePoint now) {
    // A cookie is recomputed from the secret and the source, so nothing is stored per sender.
    // Replacing the secret ends all earlier cookies at once: one issued 100 seconds into its life
    // verifies for less than 20 more.
    if (!secretSet_ || now - secretCreated_ >= kCookieLifetime) {
        randomBytes(secret_);
        secretCreated_ = now;
        secretSet_ = true;
    }
    return mac(secret_, {source});
}

bool CookieChecker::mac2Valid(std::span<const std::uint8_t> m, std::size_t off,
                              std::span<const std::uint8_t> source, TimePoint now) {
    const Mac cookie = cookieFor(source, now);
    // mac2 covers everything before it, mac1 included, hence the longer prefix.
    const Mac expected = mac(cookie, {m.first(off + kMacSize)});
    return constantTimeEqual(expected, m.subspan(off + kMacSize, kMacSize));
}

CookieReplyMessage CookieChecker::createReply(std::span<const std::uint8_t> m, std::size_t off,
                                              std::uint32_t receiver, std::uint32_t header,
                                              std::span<const std::uint8_t> source, TimePoint now) {
    CookieReplyMessage reply{};
    putU32(reply.data(), header);
    putU32(reply.data() + cookieReply::receiver, receiver);
    randomBytes(std::span(reply).subspan(cookieReply::nonce, kXNonceSize));
    const Mac cookie = cookieFor(source, now);
    // The mac1 of the message being answered is the associated data, so only the sender of that
    // message, which remembers its mac1, can open the reply. The nonce must already be in the
    // reply, as it is read from there.
    xaeadSeal(reply.data() + cookieReply::encryptedCookie, cookieKey_,
              Bytes(reply.data() + cookieReply::nonce, kXNonceSize), cookie,
              m.subspan(off, kMacSize));
    return reply;
}

CookieGenerator::CookieGenerator(const Key& peerPublic)
    : mac1Key_(labelled("mac1----", peerPublic)), cookieKey_(labelled("cookie--", peerPublic)) {}

CookieGenerator::~CookieGenerator() {
    wipe(cookie_);
}

bool CookieGenerator::hasCookie(TimePoint now) const {
    return cookieSet_ && now - cookieTime_ < kCookieLifetime;
}

void CookieGenerator::addMacs(std::span<std::uint8_t> m, std::size_t off, TimePoint now) {
    lastMac1_ = mac(mac1Key_, {m.first(off)});
    lastMac1Set_ = true;
    std::memcpy(m.data() + off, lastMac1_.data(), kMacSize);
    // Without a live cookie mac2 goes out as zeros.
    Mac mac2{};
    if (hasCookie(now)) {
        mac2 = mac(cookie_, {m.first(off + kMacSize)});
    }
    std::memcpy(m.data() + off + kMacSize, mac2.data(), kMacSize);
}

bool CookieGenerator::consumeReply(std::span<const std::uint8_t> reply, TimePoint now) {
    if (!lastMac1Set_ || reply.size() != kCookieReplySize) {
        return false;
    }
    // Opened into a local, so that a forged reply leaves both the current cookie and the
    // remembered mac1 as they were.
    Mac cookie{};
    if (!xaeadOpen(cookie.data(), cookieKey_, reply.subspan(cookieReply::nonce, kXNonceSize),
                   reply.subspan(cookieReply::encryptedCookie, kMacSize + kTagSize), lastMac1_)) {
        return false;
    }
    cookie_ = cookie;
    cookieTime_ = now;
    cookieSet_ = true;
    // One reply per sent message: a replay is refused until addMacs runs again.
    lastMac1Set_ = false;
    wipe(cookie);
    return true;
}

}  // namespace vamu::awg
