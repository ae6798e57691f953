/*
 * Cuts large TCP packets into segments of a given size, and joins runs of consecutive segments
 * into large packets with a FrameHeader that says how to cut them. segmentFrame handles one frame
 * per call and keeps no state of its own. TcpCoalescer does: add either extends the current run or
 * flushes it first, so packets leave in the order they came, and the caller has to call flush
 * after the last add to get the final run out. Both rely on tcpLayout to find the headers and
 * reject packets whose lengths disagree.
 */
#include "windows-awg/responder/tcp_offload.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "windows-awg/stack/checksum.h"

namespace vamu::awg {
namespace {

constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::size_t kIpv6Header = 40;
constexpr std::size_t kLargestPacket = 65535;
constexpr std::uint8_t kFin = 0x01, kPsh = 0x08, kAck = 0x10, kCwr = 0x80;

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v >> 16));
    put16(p + 2, static_cast<std::uint16_t>(v));
}

// Where the headers of an IPv4 or IPv6 packet carrying TCP end; nothing for anything else,
// IPv6 extension headers included, and for packets whose lengths do not add up.
struct TcpLayout {
    bool v6 = false;
    std::size_t ipHeader = 0;
    std::size_t headers = 0;  // IP and TCP
};

std::optional<TcpLayout> tcpLayout(std::span<const std::uint8_t> p) {
    TcpLayout l;
    if (p.size() < 20) {
        return std::nullopt;
    }
    if (p[0] >> 4 == 4) {
        l.ipHeader = std::size_t(p[0] & 0x0f) * 4;
        if (l.ipHeader < 20 || p[9] != kProtocolTcp || get16(&p[2]) != p.size()) {
            return std::nullopt;
        }
    } else if (p[0] >> 4 == 6) {
        l.v6 = true;
        l.ipHeader = kIpv6Header;
        if (p.size() < kIpv6Header || p[6] != kProtocolTcp ||
            get16(&p[4]) + kIpv6Header != p.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Makes sure the fixed TCP header is there before its length field is read below; an 8 in that
    // field's upper four bits means 8 * 4 = 32 bytes.
    if (p.size() < l.ipHeader + 20) {
        return std::nullopt;
    }
    l.headers = l.ipHeader + std::size_t(p[l.ipHeader + 12] >> 4) * 4;
    if (l.headers < l.ipHeader + 20 || l.headers > p.size()) {
        return std::nullopt;
    }
    return l;
}

// The pseudo-header's part of the TCP checksum.
std::uint16_t pseudoHeaderSum(std::span<const std::uint8_t> p, const TcpLayout& l,
                              std::size_t tcpLength) {
    // The length is added as two 16-bit halves. The result is not complemented, so it can start a
    // full sum or go into a large send's checksum field as it is.
    std::uint32_t sum = kProtocolTcp + static_cast<std::uint32_t>(tcpLength & 0xffff) +
                        static_cast<std::uint32_t>(tcpLength >> 16);
    return l.v6 ? onesComplementSum(p.subspan(8, 32), sum)
                : onesComplementSum(p.subspan(12, 8), sum);
}

void setIpv4Checksum(std::span<std::uint8_t> p, std::size_t ipHeader) {
    put16(&p[10], 0);
    put16(&p[10], static_cast<std::uint16_t>(~onesComplementSum(p.first(ipHeader))));
}

// The length comes from p.size(), so p must hold the finished packet. For IPv4 the checksum is set
// last, since it covers the length.
void setIpLength(std::span<std::uint8_t> p, const TcpLayout& l) {
    if (l.v6) {
        put16(&p[4], static_cast<std::uint16_t>(p.size() - kIpv6Header));
    } else {
        put16(&p[2], static_cast<std::uint16_t>(p.size()));
        setIpv4Checksum(p, l.ipHeader);
    }
}

void setTcpChecksum(std::span<std::uint8_t> p, const TcpLayout& l) {
    std::uint8_t* field = &p[l.ipHeader + 16];
    put16(field, 0);
    const auto tcp = p.subspan(l.ipHeader);
    put16(field,
          static_cast<std::uint16_t>(~onesComplementSum(tcp, pseudoHeaderSum(p, l, tcp.size()))));
}

// Checksum fields of a finished packet: 0 and 0xffff are the same sum, and UDP reads 0 as
// "no checksum", so the all-ones form is the one written.
void storeChecksum(std::uint8_t* field, std::uint16_t sum) {
    const auto value = static_cast<std::uint16_t>(~sum);
    put16(field, value == 0 ? 0xffff : value);
}

// A segment that may join a run: plain data, ACK and perhaps PSH.
std::optional<TcpLayout> runCandidate(std::span<const std::uint8_t> p) {
    auto l = tcpLayout(p);
    if (!l || p.size() == l->headers) {
        return std::nullopt;
    }
    // The mask 0x3fff leaves out the don't-fragment bit, so 0x4000 passes, while a set
    // more-fragments bit or a fragment offset fails.
    if (!l->v6 && (l->ipHeader != 20 || (get16(&p[6]) & 0x3fff) != 0)) {  // options, fragments
        return std::nullopt;
    }
    const std::uint8_t flags = p[l->ipHeader + 13];
    // 0x10 and 0x18 pass; SYN, FIN, RST, URG, ECE or CWR rule the segment out.
    if ((flags & ~kPsh) != kAck) {
        return std::nullopt;
    }
    return l;
}

}  // namespace

std::uint16_t onesComplementSum(std::span<const std::uint8_t> data, std::uint32_t initial) {
    // The folded sum in the machine's byte order is the network order's once its bytes are
    // read as they lie in memory (RFC 1071, section 2).
    const std::uint16_t folded = foldedSum(data);
    std::uint8_t bytes[2];
    std::memcpy(bytes, &folded, 2);
    std::uint32_t total = get16(bytes) + initial;
    // Carries are added back in until none is left: 0x1fffe becomes 0xffff.
    while (total >> 16) {
        total = (total & 0xffff) + (total >> 16);
    }
    return static_cast<std::uint16_t>(total);
}

// Every refusal comes before the first call of sink, so false means nothing was passed on.
// Segments are built in scratch one after another, so the next one overwrites the bytes an earlier
// call of sink was given.
bool segmentFrame(const FrameHeader& header, std::span<std::uint8_t> packet,
                  std::vector<std::uint8_t>& scratch, const PacketSink& sink) {
    const unsigned type = header.segmentation & ~frame::kEcn;
    if (type == frame::kNone) {
        if (header.flags & frame::kNeedsChecksum) {
            const std::size_t start = header.checksumStart, at = start + header.checksumOffset;
            if (at + 2 > packet.size()) {
                return false;
            }
            // The field holds the pseudo-header's sum already; the sum from start covers it.
            storeChecksum(&packet[at], onesComplementSum(packet.subspan(start)));
        }
        sink(packet);
        return true;
    }
    if (type != frame::kTcpV4 && type != frame::kTcpV6) {
        return false;
    }
    const auto l = tcpLayout(packet);
    const std::size_t mss = header.segmentSize;
    // A segment size of 0 would keep the loop below from advancing.
    if (!l || l->v6 != (type == frame::kTcpV6) || mss == 0 || packet.size() == l->headers) {
        return false;
    }
    const std::size_t payload = packet.size() - l->headers;
    const std::uint32_t firstSequence = get32(&packet[l->ipHeader + 4]);
    const std::uint16_t firstId = l->v6 ? 0 : get16(&packet[4]);
    const std::uint8_t flags = packet[l->ipHeader + 13];
    // With 3000 bytes of payload and an mss of 1400, the offsets 0, 1400 and 2800 give segments of
    // 1400, 1400 and 200 bytes.
    for (std::size_t offset = 0, i = 0; offset < payload; offset += mss, ++i) {
        const std::size_t size = std::min(mss, payload - offset);
        const bool last = offset + size >= payload;
        scratch.assign(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(l->headers));
        scratch.insert(scratch.end(),
                       packet.begin() + static_cast<std::ptrdiff_t>(l->headers + offset),
                       packet.begin() + static_cast<std::ptrdiff_t>(l->headers + offset + size));
        std::span<std::uint8_t> s(scratch);
        if (!l->v6) {
            // Set before setIpLength, whose header checksum covers the identifier. The cast lets
            // it wrap at 16 bits.
            put16(&s[4], static_cast<std::uint16_t>(firstId + i));
        }
        setIpLength(s, *l);
        put32(&s[l->ipHeader + 4], firstSequence + static_cast<std::uint32_t>(offset));
        std::uint8_t f = flags;
        // FIN stands after the last byte of data and PSH marks the end of what was sent, so only
        // the last segment carries them.
        if (!last) {
            f &= static_cast<std::uint8_t>(~(kFin | kPsh));
        }
        // CWR answers a congestion signal once, so only the first segment keeps it.
        if (i > 0) {
            f &= static_cast<std::uint8_t>(~kCwr);
        }
        s[l->ipHeader + 13] = f;
        setTcpChecksum(s, *l);
        sink(s);
    }
    return true;
}

void TcpCoalescer::add(std::span<const std::uint8_t> packet) {
    if (!run_.empty() && extends(packet)) {
        const std::size_t size = packet.size() - headerSize_;
        run_.insert(run_.end(), packet.begin() + static_cast<std::ptrdiff_t>(headerSize_),
                    packet.end());
        ++segments_;
        nextSequence_ += static_cast<std::uint32_t>(size);
        // PSH moves to the run's header and ends the run; segmentFrame, cutting such a packet,
        // puts it on the last segment again.
        if (packet[ipHeader_ + 13] & kPsh) {
            run_[ipHeader_ + 13] |= kPsh;
            closed_ = true;
        }
        // Cutting at a fixed size leaves only the last segment short, so nothing may follow a
        // shorter one.
        if (size < segmentSize_) {
            closed_ = true;
        }
        return;
    }
    flush();
    if (const auto l = runCandidate(packet)) {
        run_.assign(packet.begin(), packet.end());
        v6_ = l->v6;
        ipHeader_ = l->ipHeader;
        headerSize_ = l->headers;
        // The first segment's payload sets the size for the run: a later one may be shorter, but
        // not longer.
        segmentSize_ = packet.size() - l->headers;
        segments_ = 1;
        nextSequence_ = get32(&packet[l->ipHeader + 4]) + static_cast<std::uint32_t>(segmentSize_);
        closed_ = (packet[l->ipHeader + 13] & kPsh) != 0;
        return;
    }
    sink_(FrameHeader{}, packet);
}

bool TcpCoalescer::extends(std::span<const std::uint8_t> packet) const {
    if (closed_ || packet.size() <= headerSize_ || packet.size() - headerSize_ > segmentSize_ ||
        run_.size() + packet.size() - headerSize_ > kLargestPacket) {
        return false;
    }
    const auto l = runCandidate(packet);
    if (!l || l->v6 != v6_ || l->headers != headerSize_) {
        return false;
    }
    const std::size_t tcp = ipHeader_;
    // A gap, a repeat or a reordered segment fails here. nextSequence_ wraps at 32 bits, as
    // sequence numbers do.
    if (get32(&packet[tcp + 4]) != nextSequence_) {
        return false;
    }
    // Every header byte must match but the lengths, identifiers, sequence numbers, PSH and
    // checksums, which the run's own header replaces.
    auto same = [&](std::size_t from, std::size_t to) {
        return std::memcmp(&run_[from], &packet[from], to - from) == 0;
    };
    const bool ip =
        v6_ ? same(0, 4) && same(6, kIpv6Header) : same(0, 2) && same(6, 10) && same(12, 20);
    // A new acknowledgement number, window or option value, such as a timestamp, therefore starts
    // a new run. The flags at byte 13 are left out because runCandidate has limited them to ACK
    // and PSH.
    return ip && same(tcp, tcp + 4) && same(tcp + 8, tcp + 13) && same(tcp + 14, tcp + 16) &&
           same(tcp + 18, headerSize_);
}

void TcpCoalescer::flush() {
    if (run_.empty()) {
        return;
    }
    // A lone segment is still the exact copy made in add, its own checksum included, so it goes
    // out with a default header.
    if (segments_ == 1) {
        sink_(FrameHeader{}, run_);
    } else {
        std::span<std::uint8_t> p(run_);
        const TcpLayout layout{v6_, ipHeader_, headerSize_};
        // The run's header still has the first segment's length: three segments of 1400 bytes
        // behind 52 bytes of headers make 4252.
        setIpLength(p, layout);
        // A large send's checksum field holds the pseudo-header's sum, uncomplemented; the
        // system adds the rest if it ever cuts the run up again.
        put16(&p[ipHeader_ + 16], pseudoHeaderSum(p, layout, p.size() - ipHeader_));
        FrameHeader h{};
        h.flags = frame::kNeedsChecksum;
        h.segmentation = v6_ ? frame::kTcpV6 : frame::kTcpV4;
        h.headerLength = static_cast<std::uint16_t>(headerSize_);
        h.segmentSize = static_cast<std::uint16_t>(segmentSize_);
        h.checksumStart = static_cast<std::uint16_t>(ipHeader_);
        h.checksumOffset = 16;
        sink_(h, run_);
    }
    // An empty run_ is what marks that no run is open; the sizes left from the old one are not
    // read until add sets them again.
    run_.clear();
    segments_ = 0;
    closed_ = false;
}

}  // namespace vamu::awg
