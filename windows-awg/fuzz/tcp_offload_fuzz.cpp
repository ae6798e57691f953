// libFuzzer target: the responder's tun offloads. The first ten bytes are a frame header and
// the rest its packet, as the system would hand it over; then the same bytes, cut into
// packets at two-byte lengths, go through the coalescer as packets out of the tunnel would,
// and every frame it makes is cut up again.
#include <cstdint>
#include <cstring>

#include "windows-awg/responder/tcp_offload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(vamu::awg::FrameHeader)) {
        return 0;
    }
    std::vector<std::uint8_t> scratch;
    std::size_t delivered = 0;
    const vamu::awg::PacketSink count = [&](std::span<const std::uint8_t> p) {
        delivered += p.size();
    };
    vamu::awg::FrameHeader header;
    std::memcpy(&header, data, sizeof header);
    std::vector<std::uint8_t> packet(data + sizeof header, data + size);
    vamu::awg::segmentFrame(header, packet, scratch, count);

    vamu::awg::TcpCoalescer coalescer(
        [&](const vamu::awg::FrameHeader& h, std::span<const std::uint8_t> p) {
            std::vector<std::uint8_t> frame(p.begin(), p.end());
            vamu::awg::segmentFrame(h, frame, scratch, count);
        });
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::size_t(data[at] << 8 | data[at + 1]);
        at += 2;
        const std::size_t n = std::min(length, size - at);
        coalescer.add(std::span(data + at, n));
        at += n;
    }
    coalescer.flush();
    (void)delivered;
    return 0;
}
