// Where a device puts the inner packets it opens. The device opens a burst's data messages
// straight into room the sink lends, so the decrypted bytes are written once, by whichever
// crypto lane opens them, and never copied again on the device's thread. It then names the
// packets that passed every check; the rest of the room holds nothing the sink may read.
#pragma once

#include <cstdint>
#include <span>

namespace vamu::awg {

class InnerSink {
public:
    virtual ~InnerSink() = default;
    // Writable room for bytes; valid until the next call of room.
    virtual std::span<std::uint8_t> room(std::size_t bytes) = 0;
    // A packet that lies in the room the last call of room lent, in arrival order.
    virtual void deliver(std::span<const std::uint8_t> packet) = 0;
};

}  // namespace vamu::awg
