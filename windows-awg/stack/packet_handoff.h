// Carries inner packets from one event-loop thread to another. The device (keys, crypto and
// the outer sockets) and the TCP/IP stack each run on a thread of their own, so a stream's
// encryption and its TCP processing proceed side by side. Packets travel in bursts: whatever
// the producer's loop makes in one turn is staged without a lock and handed over at the end
// of that turn as one batch, under one lock; the consumer's loop is woken once for whatever
// batches have piled up since its last turn, takes them as one burst, and learns when it is
// over so that it can send its own batch. Batches are reused, so in a steady flow the
// hand-off allocates nothing.
#pragma once

#include <asio/io_context.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "windows-awg/device/inner_sink.h"

namespace vamu::awg {

class PacketHandoff final : public InnerSink {
public:
    using Burst = std::span<const std::span<const std::uint8_t>>;
    using Deliver = std::function<void(Burst)>;
    using BurstDone = std::function<void()>;

    // At most limitBytes of packets wait at once; beyond that packets are dropped, as a
    // congested link drops them, and the streams' congestion control slows down.
    PacketHandoff(asio::io_context& producer, asio::io_context& consumer, Deliver deliver,
                  BurstDone done = {}, std::size_t limitBytes = std::size_t(4) << 20);
    PacketHandoff(const PacketHandoff&) = delete;
    PacketHandoff& operator=(const PacketHandoff&) = delete;

    // From the producer's thread. A copy of the packet joins this turn's batch.
    void push(std::span<const std::uint8_t> packet);
    // From the producer's thread, for a producer that writes packets in place (the device
    // opening into it). Room and packets are handed over at the end of the turn.
    std::span<std::uint8_t> room(std::size_t bytes) override;
    void deliver(std::span<const std::uint8_t> packet) override;

    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Extent {
        std::uint32_t at, length;
    };
    // Grows to the largest turn it has carried and keeps that size; `used` says how much of
    // it this turn has lent, so bytes are written before they are read and never zeroed again.
    struct Batch {
        std::vector<std::uint8_t> bytes;
        std::size_t used = 0;
        std::vector<Extent> packets;
        std::size_t packetBytes = 0;
    };
    // Batches kept for reuse; more are freed, so one large spike does not stay resident.
    static constexpr std::size_t kSpareBatches = 4;

    void publish();
    void drain();

    asio::io_context& producer_;
    asio::io_context& consumer_;
    Deliver deliver_;
    BurstDone done_;
    std::size_t limit_;
    std::atomic<std::uint64_t> dropped_ = 0;
    // The producer's.
    Batch staging_;
    bool publishPosted_ = false;
    // Shared, under mutex_.
    std::mutex mutex_;
    std::vector<Batch> pending_, spare_;
    std::size_t pendingBytes_ = 0;
    bool scheduled_ = false;
    // The consumer's, between its turns.
    std::vector<Batch> draining_;
    std::vector<std::span<const std::uint8_t>> burst_;
};

}  // namespace vamu::awg
