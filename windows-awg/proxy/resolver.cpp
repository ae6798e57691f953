/*
 * Resolves a name by querying the stack's DNS server over UDP, through the stack itself. It asks
 * for A and then AAAA records, as far as the stack has those families, and returns the first
 * address found. The query is sent again every 1.5 seconds until a reply with its id arrives or
 * the deadline, shared by both types, runs out.
 */
#include "windows-awg/proxy/resolver.h"

#include "windows-awg/device/crypto.h"
#include "windows-awg/stack/lwip_udp.h"

namespace vamu::awg {
namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAAAA = 28;
constexpr auto kRetryAfter = std::chrono::milliseconds(1500);

// Skips a possibly compressed name; false when it runs off the end.
bool skipName(std::span<const std::uint8_t> m, std::size_t& at) {
    while (at < m.size()) {
        const std::uint8_t len = m[at];
        // Two set top bits mark a two-byte pointer, which ends the name. It is stepped over, not
        // followed, so pointers that form a circle cannot trap the loop.
        if ((len & 0xc0) == 0xc0) {
            at += 2;
            return at <= m.size();
        }
        if (len & 0xc0) {
            return false;
        }
        // For "a.bc", stored as 1 a 2 b c 0, the position moves on by 2, 3 and 1 bytes.
        at += 1 + len;
        if (len == 0) {
            return at <= m.size();
        }
    }
    return false;
}

// Big-endian; the caller has to make sure that at + 1 is still inside the message.
std::uint16_t u16(std::span<const std::uint8_t> m, std::size_t at) {
    return static_cast<std::uint16_t>((m[at] << 8) | m[at + 1]);
}

}  // namespace

std::vector<std::uint8_t> buildQuery(std::uint16_t id, const std::string& name,
                                     std::uint16_t type) {
    std::vector<std::uint8_t> q = {static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id),
                                   0x01,
                                   0x00,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    std::size_t start = 0;
    const std::string trimmed =
        !name.empty() && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
    // The <= lets an empty last label reach the length check, so "" and "a.." are refused just
    // like "a..b".
    while (start <= trimmed.size()) {
        const std::size_t dot = std::min(trimmed.find('.', start), trimmed.size());
        const std::size_t len = dot - start;
        // The limit of 63 also keeps the top two bits of the length byte clear, which would
        // otherwise read as a pointer.
        if (len == 0 || len > 63) {
            return {};
        }
        q.push_back(static_cast<std::uint8_t>(len));
        q.insert(q.end(), trimmed.begin() + static_cast<std::ptrdiff_t>(start),
                 trimmed.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    // Past the 12-byte header, 254 bytes of labels plus the closing zero make 255, the longest
    // name DNS allows.
    if (q.size() > 12 + 254) {
        return {};
    }
    q.insert(q.end(),
             {0, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0, 1});
    return q;
}

std::optional<asio::ip::address> parseAnswer(std::span<const std::uint8_t> m, std::uint16_t id,
                                             std::uint16_t type) {
    // The reply bit has to be set and the response code zero.
    if (m.size() < 12 || u16(m, 0) != id || !(m[2] & 0x80) || (m[3] & 0x0f) != 0) {
        return std::nullopt;
    }
    const std::uint16_t questions = u16(m, 4), answers = u16(m, 6);
    std::size_t at = 12;
    for (std::uint16_t i = 0; i < questions; ++i) {
        if (!skipName(m, at) || at + 4 > m.size()) {
            return std::nullopt;
        }
        at += 4;
    }
    for (std::uint16_t i = 0; i < answers; ++i) {
        // The ten fixed bytes are type, class, a four-byte lifetime and the data length, which is
        // why the length sits at offset 8.
        if (!skipName(m, at) || at + 10 > m.size()) {
            return std::nullopt;
        }
        const std::uint16_t rtype = u16(m, at), rclass = u16(m, at + 2), length = u16(m, at + 8);
        at += 10;
        // This check also covers the address bytes read below.
        if (at + length > m.size()) {
            return std::nullopt;
        }
        if (rclass == 1 && rtype == type && type == kTypeA && length == 4) {
            return asio::ip::address_v4({m[at], m[at + 1], m[at + 2], m[at + 3]});
        }
        if (rclass == 1 && rtype == type && type == kTypeAAAA && length == 16) {
            asio::ip::address_v6::bytes_type b;
            std::copy_n(m.begin() + static_cast<std::ptrdiff_t>(at), 16, b.begin());
            return asio::ip::address_v6(b);
        }
        // Records of other types, such as an alias, are stepped over, so an address listed after
        // them is still found.
        at += length;
    }
    return std::nullopt;
}

asio::awaitable<asio::ip::address> resolve(Stack& stack, const std::string& name,
                                           std::chrono::steady_clock::time_point deadline) {
    std::vector<std::uint16_t> types;
    if (stack.hasIPv4()) {
        types.push_back(kTypeA);
    }
    if (stack.hasIPv6()) {
        types.push_back(kTypeAAAA);
    }
    UdpSocket socket(stack, stack.dnsServer(), 53);
    std::vector<std::uint8_t> buffer(65535);
    for (const std::uint16_t type : types) {
        std::uint16_t id = 0;
        // Retries of one type share the id, so a late reply to an earlier try still counts. The
        // next type draws a new id.
        randomBytes(std::span(reinterpret_cast<std::uint8_t*>(&id), sizeof id));
        const auto query = buildQuery(id, name, type);
        if (query.empty()) {
            throw StreamError("not a valid name");
        }
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            socket.send(query);
            // Fixed once per try, so replies with a foreign id do not postpone the resend.
            const auto retry = std::min(deadline, std::chrono::steady_clock::now() + kRetryAfter);
            while (auto n = co_await socket.receive(buffer, retry)) {
                std::span<const std::uint8_t> reply(buffer.data(), *n);
                if (reply.size() < 12 || u16(reply, 0) != id) {
                    continue;
                }
                // Set before parsing: a matching reply without a usable address ends this type
                // without a retry, and the next type gets its turn.
                answered = true;
                if (auto address = parseAnswer(reply, id, type)) {
                    co_return *address;
                }
                break;
            }
        }
    }
    throw StreamError("name not resolved");
}

}  // namespace vamu::awg
