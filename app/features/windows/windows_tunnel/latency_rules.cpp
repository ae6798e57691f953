/*
 * Decides which addresses are worth measuring and orders servers by latency. rankServers skips
 * empty and incompatible records, looks up each remaining one's score by id, and sorts by score
 * and then by name. It sorts small entries that point into the caller's list, and copies the
 * records out only once the order is settled. A record without an id or a measurement gets
 * kUnmeasured.
 */
#include "app/features/windows/windows_tunnel/latency_rules.h"

#include <QString>
#include <QStringList>
#include <algorithm>

#include "app/features/windows/windows_tunnel/catalog_rules.h"

namespace vamu::tunnel {

namespace {
bool inRange(quint32 a, quint32 network, int prefix) {
    const quint32 mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    return (a & mask) == (network & mask);
}
constexpr quint32 net(quint32 a, quint32 b, quint32 c, quint32 d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}
}  // namespace

bool measurable(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const quint32 v = address.toIPv4Address();
    const quint32 first = v >> 24;
    // First octets from 224 up are multicast and reserved space, including broadcast.
    if (address.isLoopback() || address.isLinkLocal() || first == 0 || first == 10 ||
        first >= 224) {
        return false;
    }
    return !inRange(v, net(172, 16, 0, 0), 12) && !inRange(v, net(192, 168, 0, 0), 16) &&
           !inRange(v, net(100, 64, 0, 0), 10);
}

namespace {

const std::string* textPtr(const nlohmann::ordered_json& record, const char* key) {
    auto it = record.find(key);
    // get_ptr returns null when the value is not a string, so a wrong type counts as a missing
    // key. The pointer refers into the record and lasts no longer than it.
    return it != record.end() ? it->get_ptr<const std::string*>() : nullptr;
}

// Plain UTF-16 code-unit order of two UTF-8 texts. Byte order is code-point order, which
// differs from code-unit order only between U+E000..U+FFFF and supplementary characters (lead
// bytes 0xEE and above on both sides); only then are the texts converted.
bool codeUnitLess(const std::string& a, const std::string& b) {
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // Tested first so that equal texts return false, as std::sort requires of a strict order.
    if (diff.second == b.end()) {
        return false;
    }
    if (diff.first == a.end()) {
        return true;
    }
    // Plain char may be signed, which would place bytes from 0x80 up before ASCII.
    const auto x = static_cast<unsigned char>(*diff.first);
    const auto y = static_cast<unsigned char>(*diff.second);
    // For example, U+FFFD (0xEF...) precedes U+1F600 (0xF0...) by bytes, but in UTF-16 the latter
    // starts with 0xD83D and comes first.
    if (x >= 0xEE && y >= 0xEE) {
        return QString::fromStdString(a) < QString::fromStdString(b);
    }
    return x < y;
}

}  // namespace

int score(const nlohmann::ordered_json& record, const LatencyMap& latency) {
    const std::string* id = textPtr(record, "id");
    if (!id) {
        return kUnmeasured;
    }
    auto it = latency.find(*id);
    return it == latency.end() ? kUnmeasured : it->second;
}

ServerList rankServers(const ServerList& records, const LatencyMap& latency) {
    // Static so that entries without a name can point to it; they compare as an empty name.
    static const std::string noName;
    struct Keyed {
        int score;
        const std::string* name;
        const ServerRecord* record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (const ServerRecord& r : records) {
        if (!r) {
            continue;
        }
        const RecordFields f = fieldsOf(*r);
        if (compatible(f)) {
            int s = kUnmeasured;
            if (f.id) {
                auto it = latency.find(*f.id);
                s = it == latency.end() ? kUnmeasured : it->second;
            }
            keyed.push_back({s, f.name ? f.name : &noName, &r});
        }
    }
    // Lower scores come first. Records equal in both score and name may end up in either order,
    // since std::sort is not stable.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.score != b.score ? a.score < b.score : codeUnitLess(*a.name, *b.name);
    });
    ServerList out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        out.push_back(*k.record);
    }
    return out;
}

}  // namespace vamu::tunnel
