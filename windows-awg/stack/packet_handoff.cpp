#include "windows-awg/stack/packet_handoff.h"

#include <algorithm>
#include <asio/post.hpp>
#include <cstring>

namespace vamu::awg {

PacketHandoff::PacketHandoff(asio::io_context& producer, asio::io_context& consumer,
                             Deliver deliver, BurstDone done, std::size_t limitBytes)
    : producer_(producer),
      consumer_(consumer),
      deliver_(std::move(deliver)),
      done_(std::move(done)),
      limit_(limitBytes) {}

void PacketHandoff::push(std::span<const std::uint8_t> packet) {
    const std::span<std::uint8_t> copy = room(packet.size());
    if (!packet.empty()) {
        std::memcpy(copy.data(), packet.data(), packet.size());
    }
    deliver(copy);
}

std::span<std::uint8_t> PacketHandoff::room(std::size_t bytes) {
    Batch& b = staging_;
    if (b.bytes.size() < b.used + bytes) {
        b.bytes.resize(std::max(b.used + bytes, 2 * b.bytes.size()));
    }
    const std::span<std::uint8_t> lent(b.bytes.data() + b.used, bytes);
    b.used += bytes;
    return lent;
}

void PacketHandoff::deliver(std::span<const std::uint8_t> packet) {
    Batch& b = staging_;
    // A turn that alone exceeds the limit loses its tail, as publish would drop it anyway.
    if (b.packetBytes + packet.size() > limit_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    b.packets.push_back({static_cast<std::uint32_t>(packet.data() - b.bytes.data()),
                         static_cast<std::uint32_t>(packet.size())});
    b.packetBytes += packet.size();
    if (!publishPosted_) {
        publishPosted_ = true;
        asio::post(producer_, [this] { publish(); });
    }
}

void PacketHandoff::publish() {
    publishPosted_ = false;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        Batch& b = staging_;
        // Tail drop: the packets that fit keep their order, the newest go.
        std::size_t dropped = 0;
        while (!b.packets.empty() && pendingBytes_ + b.packetBytes > limit_) {
            b.packetBytes -= b.packets.back().length;
            b.packets.pop_back();
            ++dropped;
        }
        dropped_.fetch_add(dropped, std::memory_order_relaxed);
        if (b.packets.empty()) {
            b.used = 0;
            b.packetBytes = 0;
            return;
        }
        pendingBytes_ += b.packetBytes;
        pending_.push_back(std::move(b));
        if (!spare_.empty()) {
            staging_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            staging_ = Batch();
        }
        wake = !scheduled_;
        scheduled_ = true;
    }
    if (wake) {
        asio::post(consumer_, [this] { drain(); });
    }
}

void PacketHandoff::drain() {
    {
        std::lock_guard lock(mutex_);
        pending_.swap(draining_);
        pendingBytes_ = 0;
        scheduled_ = false;
    }
    for (const Batch& b : draining_) {
        for (const Extent& e : b.packets) {
            burst_.emplace_back(b.bytes.data() + e.at, e.length);
        }
    }
    deliver_(burst_);
    burst_.clear();
    for (Batch& b : draining_) {
        b.used = 0;
        b.packets.clear();
        b.packetBytes = 0;
    }
    {
        std::lock_guard lock(mutex_);
        for (Batch& b : draining_) {
            if (spare_.size() < kSpareBatches) {
                spare_.push_back(std::move(b));
            }
        }
    }
    draining_.clear();
    if (done_) {
        done_();
    }
}

}  // namespace vamu::awg
