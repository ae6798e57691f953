// Carries inner packets from one event-loop thread to another. The device (keys, crypto and
// the outer sockets) and the TCP/IP stack each run on a thread of their own, so a stream's
// encryption and its TCP processing proceed side by side. Packets travel in bursts: the
// consumer's loop is woken once for whatever has piled up since its last turn, not once per
// packet; it takes the burst as a whole, and learns when it is over so that it can send its
// own batch.
#pragma once

#include <asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace vamu::awg {

class PacketHandoff {
public:
    using Burst = std::span<const std::span<const std::uint8_t>>;
    using Deliver = std::function<void(Burst)>;
    using BurstDone = std::function<void()>;

    // At most limitBytes wait at once; beyond that packets are dropped, as a congested link
    // drops them, and the streams' congestion control slows down.
    PacketHandoff(asio::io_context& consumer, Deliver deliver, BurstDone done = {},
                  std::size_t limitBytes = std::size_t(4) << 20);
    // A producer that runs on an event loop of its own may say so: the consumer is then woken
    // once the producer's current turn is over, with everything that turn produced, rather
    // than at the first packet while the rest are still on their way.
    void wakeAfterTurnOf(asio::io_context& producer) { producer_ = &producer; }
    PacketHandoff(const PacketHandoff&) = delete;
    PacketHandoff& operator=(const PacketHandoff&) = delete;

    // From the producing thread.
    void push(std::span<const std::uint8_t> packet);
    std::uint64_t dropped() const;

private:
    void drain();

    asio::io_context& consumer_;
    asio::io_context* producer_ = nullptr;
    Deliver deliver_;
    BurstDone done_;
    std::size_t limit_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> pending_;  // each packet: a 4-byte length, then its bytes
    bool scheduled_ = false;
    std::uint64_t dropped_ = 0;
    std::vector<std::uint8_t> draining_;                // the consumer's, between its turns
    std::vector<std::span<const std::uint8_t>> burst_;  // into draining_
};

}  // namespace vamu::awg
