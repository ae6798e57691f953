// Carries inner packets from one event-loop thread to another. The device (keys, crypto and
// the outer sockets) and the TCP/IP stack each run on a thread of their own, so a stream's
// encryption and its TCP processing proceed side by side. Packets travel in bursts: the
// consumer's loop is woken once for whatever has piled up since its last turn, takes it as a
// whole, and learns when it is over so that it can send its own batch.
//
// Two ways in. push copies a packet in under the lock and wakes the consumer at once, so it
// starts on the first packets of a long turn (a tun read of hundreds, a stack sending a
// window's worth) while the producer makes the rest. The device instead opens each burst
// straight into room the hand-off lends (InnerSink): that room is the producer's own, written
// without a lock, and handed over as one batch when the producer's turn is over. Batches are
// reused, so in a steady flow the hand-off allocates nothing.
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
    PacketHandoff(asio::io_context& consumer, Deliver deliver, BurstDone done = {},
                  std::size_t limitBytes = std::size_t(4) << 20);
    PacketHandoff(const PacketHandoff&) = delete;
    PacketHandoff& operator=(const PacketHandoff&) = delete;

    // From any one producing thread.
    void push(std::span<const std::uint8_t> packet);

    // The loop of the producer that writes in place; needed before room is first called.
    void stagesOn(asio::io_context& producer) { producer_ = &producer; }
    // From that loop's thread. Room and packets are handed over at the end of its turn.
    std::span<std::uint8_t> room(std::size_t bytes) override;
    void deliver(std::span<const std::uint8_t> packet) override;

    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Extent {
        std::uint32_t at, length;
    };
    // Grows to the largest burst it has carried and keeps that size; `used` says how much of
    // it the current one has taken, so bytes are written before they are read and never
    // zeroed again.
    struct Batch {
        std::vector<std::uint8_t> bytes;
        std::size_t used = 0;
        std::vector<Extent> packets;
        std::size_t packetBytes = 0;

        std::span<std::uint8_t> lend(std::size_t size);
        void add(std::span<const std::uint8_t> packet);
        void clear();
    };
    // Batches kept for reuse; more are freed, so one large spike does not stay resident.
    static constexpr std::size_t kSpareBatches = 4;

    // Under mutex_.
    Batch spareBatch();
    bool wakeDue();  // true for the one caller that must wake the consumer
    void publish();
    void drain();

    asio::io_context& consumer_;
    asio::io_context* producer_ = nullptr;
    Deliver deliver_;
    BurstDone done_;
    std::size_t limit_;
    std::atomic<std::uint64_t> dropped_ = 0;
    // The in-place producer's.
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
