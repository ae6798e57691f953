// TCP segmentation and coalescing for a tun interface with offloads (IFF_VNET_HDR): the
// system hands over TCP super-packets of up to 64 KiB that this side cuts into segments, and
// takes back runs of one stream's segments as one super-packet. Each crossing of the
// interface then moves up to 64 KiB instead of one segment, and the system's TCP handles one
// buffer where it would handle dozens.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vamu::awg {

using PacketSink = std::function<void(std::span<const std::uint8_t>)>;

// What precedes every frame of a tun interface opened with IFF_VNET_HDR: the kernel's virtio
// network header, in the machine's byte order.
struct FrameHeader {
    std::uint8_t flags = 0;
    std::uint8_t segmentation = 0;  // what kind of super-packet, if any
    std::uint16_t headerLength = 0;
    std::uint16_t segmentSize = 0;  // payload bytes per segment
    std::uint16_t checksumStart = 0;
    std::uint16_t checksumOffset = 0;  // from checksumStart
};
static_assert(sizeof(FrameHeader) == 10);

namespace frame {
constexpr std::uint8_t kNeedsChecksum = 1;  // flags
// segmentation
constexpr std::uint8_t kNone = 0, kTcpV4 = 1, kTcpV6 = 4, kEcn = 0x80;
}  // namespace frame

// The Internet checksum (RFC 1071) of data, folded, not complemented; initial carries a sum
// to continue.
std::uint16_t onesComplementSum(std::span<const std::uint8_t> data, std::uint32_t initial = 0);

// A frame read from the interface, header first, as packets on the wire: a super-packet is
// cut into segments of the header's size with their own lengths, sequence numbers, IPv4
// identifiers and checksums; a packet whose checksum was left to the hardware gets it. Each
// packet goes to sink; a frame that does not parse is dropped, and false returned.
bool segmentFrame(const FrameHeader& header, std::span<std::uint8_t> packet,
                  std::vector<std::uint8_t>& scratch, const PacketSink& sink);

// Gathers consecutive segments of one TCP stream into super-packets for the interface. Only
// plain data segments join a run: ACK, perhaps PSH, no options that differ, no other flag, no
// IP options or fragments, all the same size but a shorter last one, and each at the
// sequence number where the run ends. Anything else leaves on its own. The segments came
// through an authenticated tunnel, so their checksums are not checked again: a run leaves
// with its checksum marked as still to be filled in, the form of the system's own large
// sends, which its receive path takes without a check.
class TcpCoalescer {
public:
    using FrameSink = std::function<void(const FrameHeader&, std::span<const std::uint8_t>)>;
    explicit TcpCoalescer(FrameSink sink) : sink_(std::move(sink)) {}

    void add(std::span<const std::uint8_t> packet);
    // Ends the current run; call at the end of each burst.
    void flush();

private:
    bool extends(std::span<const std::uint8_t> packet) const;

    FrameSink sink_;
    std::vector<std::uint8_t> run_;  // headers of the first segment, then every payload
    bool v6_ = false;
    std::size_t ipHeader_ = 0;
    std::size_t headerSize_ = 0;   // IP and TCP headers
    std::size_t segmentSize_ = 0;  // payload of the first segment
    std::size_t segments_ = 0;
    std::uint32_t nextSequence_ = 0;
    bool closed_ = false;  // a shorter or pushed segment ended it
};

}  // namespace vamu::awg
