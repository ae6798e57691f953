/*
 * Turns the text of one signature packet into a list of parts, then renders that list into bytes
 * for each packet. parseTagPacket reads the tags from left to right and reports any fault through
 * fail, whose SettingsError text begins with the key's name. Literal bytes are decoded while
 * parsing; the other parts keep just a kind, and a count where needed, so generate can fill them
 * with new values on each call. The size limit is enforced during parsing alone, and generate
 * relies on it.
 */
#include "windows-awg/device/tag_packets.h"

#include <charconv>
#include <stdexcept>

#include "windows-awg/device/crypto.h"
#include "windows-awg/settings_error.h"

namespace vamu::awg {
namespace {

// Keeps one signature packet within a single unfragmented datagram.
constexpr std::size_t kMaxTagPacket = 1400;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

[[noreturn]] void fail(std::string_view name, const std::string& what) {
    throw SettingsError(std::string(name) + ": " + what);
}

std::vector<std::uint8_t> parseHex(std::string_view name, std::string_view param) {
    // The minimum of three characters refuses a bare 0x, so a parsed byte part holds at least one
    // byte.
    if (param.size() < 3 || param[0] != '0' || (param[1] != 'x' && param[1] != 'X')) {
        fail(name, "byte tag needs a 0x prefix");
    }
    param.remove_prefix(2);
    std::string digits(param);
    // An odd digit count gets a leading zero, so 0xabc is read as 0a bc.
    if (digits.size() % 2) {
        digits.insert(digits.begin(), '0');
    }
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Two digits each, read as the keys of the settings are.
        std::uint8_t byte = 0;
        const char* pair = digits.data() + i;
        const auto [end, ec] = std::from_chars(pair, pair + 2, byte, 16);
        // from_chars succeeds as soon as one digit matches: "1g" yields 1 with end one character
        // short, so the end must be tested too.
        if (ec != std::errc() || end != pair + 2) {
            fail(name, "byte tag holds a non-hexadecimal digit");
        }
        out.push_back(byte);
    }
    return out;
}

std::size_t parseCount(std::string_view name, std::string_view param) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(param.data(), param.data() + param.size(), n);
    // An empty value fails in from_chars, and "12x" fails because end stops before the x. Bounding
    // each count here also keeps the caller's running total far from overflow.
    if (ec != std::errc() || end != param.data() + param.size() || n == 0 || n > kMaxTagPacket) {
        fail(name, "length must be from 1 to 1400");
    }
    return n;
}

}  // namespace

TagPacket parseTagPacket(std::string_view name, std::string_view text) {
    TagPacket packet;
    std::size_t total = 0;
    bool counterSeen = false, timeSeen = false;
    text = trim(text);
    // Blanks are trimmed after every tag, so tags may be spaced apart, and an empty or blank text
    // gives a packet with no parts.
    while (!text.empty()) {
        if (text.front() != '<') {
            fail(name, "text outside a tag");
        }
        const auto close = text.find('>');
        if (close == std::string_view::npos) {
            fail(name, "tag is not closed");
        }
        const std::string_view body = trim(text.substr(1, close - 1));
        text = trim(text.substr(close + 1));
        // Without a blank this is npos, which makes the tag the whole body. The value then needs
        // its own case, since substr(npos) would throw std::out_of_range.
        const auto space = body.find_first_of(" \t");
        const std::string_view tag = body.substr(0, space);
        const std::string_view param =
            space == std::string_view::npos ? std::string_view() : trim(body.substr(space));
        TagPart part;
        if (tag == "b") {
            part.bytes = parseHex(name, param);
            total += part.bytes.size();
        } else if (tag == "r" || tag == "rc" || tag == "rd") {
            part.kind = tag == "r" ? TagPart::Kind::random
                                   : (tag == "rc" ? TagPart::Kind::letters : TagPart::Kind::digits);
            part.count = parseCount(name, param);
            total += part.count;
        } else if (tag == "c" || tag == "t") {
            // The reference lets both tags share the checks below while each keeps its own flag
            // across the loop.
            bool& seen = tag == "c" ? counterSeen : timeSeen;
            if (!param.empty()) {
                fail(name, "tag <" + std::string(tag) + "> takes no value");
            }
            if (seen) {
                fail(name, "tag <" + std::string(tag) + "> may appear once");
            }
            seen = true;
            part.kind = tag == "c" ? TagPart::Kind::counter : TagPart::Kind::timestamp;
            // Matches the eight bytes putBigEndian writes for either kind.
            total += 8;
        } else {
            fail(name, "tag <" + std::string(tag) + "> is not supported");
        }
        // Tested after each tag, so the total entering the next one is at most 1400; exactly 1400
        // is accepted.
        if (total > kMaxTagPacket) {
            fail(name, "packet longer than 1400 bytes");
        }
        packet.parts.push_back(std::move(part));
    }
    return packet;
}

std::vector<std::uint8_t> TagPacket::generate(std::uint64_t counter,
                                              std::uint64_t unixSeconds) const {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<std::uint8_t> out;
    auto putBigEndian = [&out](std::uint64_t v) {
        // The shift falls from 56 to 0, so 258 becomes six zero bytes followed by 01 02.
        for (int i = 7; i >= 0; --i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    for (const TagPart& part : parts) {
        switch (part.kind) {
            case TagPart::Kind::bytes:
                out.insert(out.end(), part.bytes.begin(), part.bytes.end());
                break;
            case TagPart::Kind::random: {
                const std::size_t at = out.size();
                out.resize(at + part.count);
                // The span is taken after the resize, which may move the storage, and starts at
                // the old end so that earlier parts stay intact.
                randomBytes(std::span(out).subspan(at));
                break;
            }
            case TagPart::Kind::letters:
                for (std::size_t i = 0; i < part.count; ++i) {
                    // The bound is 52 because the array also holds a terminating null, which must
                    // not be drawn.
                    out.push_back(static_cast<std::uint8_t>(kLetters[randomUniform(52)]));
                }
                break;
            case TagPart::Kind::digits:
                for (std::size_t i = 0; i < part.count; ++i) {
                    out.push_back(static_cast<std::uint8_t>('0' + randomUniform(10)));
                }
                break;
            case TagPart::Kind::counter:
                putBigEndian(counter);
                break;
            case TagPart::Kind::timestamp:
                putBigEndian(unixSeconds);
                break;
        }
    }
    return out;
}

}  // namespace vamu::awg
