// The stack's window scale, widened on the wire.
//
// lwIP as Debian builds it announces a window scale of 1, so a stream can never have more
// than 128 KiB in flight towards us, whatever the link could carry: on a path with a
// millisecond of delay that caps a download well below what the tunnel can move. The scale a
// connection uses is kept per connection (tcp_pcb::rcv_scale) and lwIP computes every window
// it sends from that field, so the stack itself can use a larger one. What it cannot change
// is the option in the SYN it sends. That byte is rewritten here on the way out, and the
// connection's own field is set to the same value once the handshake completes.
#pragma once

#include <cstdint>
#include <span>

namespace vamu::awg {

constexpr std::uint8_t kReceiveWindowScale = 4;

// When ipPacket is a TCP SYN without ACK (an IPv4 or IPv6 packet straight from the stack)
// whose options carry a window scale, sets that scale to shift and corrects the checksum.
// Any other packet is left exactly as it is. True when the packet was changed.
bool rewriteSynWindowScale(std::span<std::uint8_t> ipPacket, std::uint8_t shift);

}  // namespace vamu::awg
