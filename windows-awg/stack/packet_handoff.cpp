#include "windows-awg/stack/packet_handoff.h"

#include <algorithm>
#include <asio/post.hpp>
#include <cstring>
#include <stdexcept>

namespace vamu::awg {

std::span<std::uint8_t> PacketHandoff::Batch::lend(std::size_t size) {
    if (bytes.size() < used + size) {
        bytes.resize(std::max(used + size, 2 * bytes.size()));
    }
    const std::span<std::uint8_t> lent(bytes.data() + used, size);
    used += size;
    return lent;
}

void PacketHandoff::Batch::add(std::span<const std::uint8_t> packet) {
    packets.push_back({static_cast<std::uint32_t>(packet.data() - bytes.data()),
                       static_cast<std::uint32_t>(packet.size())});
    packetBytes += packet.size();
}

void PacketHandoff::Batch::clear() {
    used = 0;
    packets.clear();
    packetBytes = 0;
}

PacketHandoff::PacketHandoff(asio::io_context& consumer, Deliver deliver, BurstDone done,
                             std::size_t limitBytes)
    : consumer_(consumer),
      deliver_(std::move(deliver)),
      done_(std::move(done)),
      limit_(limitBytes) {}

void PacketHandoff::push(std::span<const std::uint8_t> packet) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (pendingBytes_ + packet.size() > limit_) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (pending_.empty()) {
            pending_.push_back(spareBatch());
        }
        Batch& b = pending_.back();
        const std::span<std::uint8_t> copy = b.lend(packet.size());
        if (!packet.empty()) {
            std::memcpy(copy.data(), packet.data(), packet.size());
        }
        b.add(copy);
        pendingBytes_ += packet.size();
        wake = wakeDue();
    }
    if (wake) {
        asio::post(consumer_, [this] { drain(); });
    }
}

std::span<std::uint8_t> PacketHandoff::room(std::size_t bytes) {
    if (!producer_) {
        throw std::logic_error("packet hand-off: room without a producer loop");
    }
    return staging_.lend(bytes);
}

void PacketHandoff::deliver(std::span<const std::uint8_t> packet) {
    // A turn that alone exceeds the limit loses its tail, as publish would drop it anyway.
    if (staging_.packetBytes + packet.size() > limit_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    staging_.add(packet);
    if (!publishPosted_) {
        publishPosted_ = true;
        asio::post(*producer_, [this] { publish(); });
    }
}

PacketHandoff::Batch PacketHandoff::spareBatch() {
    if (spare_.empty()) {
        return Batch();
    }
    Batch b = std::move(spare_.back());
    spare_.pop_back();
    return b;
}

bool PacketHandoff::wakeDue() {
    const bool due = !scheduled_;
    scheduled_ = true;
    return due;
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
            b.clear();
            return;
        }
        pendingBytes_ += b.packetBytes;
        pending_.push_back(std::move(b));
        staging_ = spareBatch();
        wake = wakeDue();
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
        b.clear();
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
