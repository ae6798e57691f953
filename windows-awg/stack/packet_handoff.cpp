/*
 * Batches packets between two threads with a pair of byte buffers. push() appends to pending_
 * under the mutex and posts one wake-up; drain(), on the consumer's loop, swaps the buffers and
 * delivers outside the lock, so a slow delivery does not block the producer.
 */
#include "windows-awg/stack/packet_handoff.h"

#include <asio/post.hpp>
#include <cstring>

namespace vamu::awg {

PacketHandoff::PacketHandoff(asio::io_context& consumer, Deliver deliver, BurstDone done,
                             std::size_t limitBytes)
    : consumer_(consumer),
      deliver_(std::move(deliver)),
      done_(std::move(done)),
      limit_(limitBytes) {}

void PacketHandoff::push(std::span<const std::uint8_t> packet) {
    const auto length = static_cast<std::uint32_t>(packet.size());
    std::lock_guard lock(mutex_);
    // The length prefix counts too: a 1400-byte packet takes 1404, so the default 4 MiB holds 2987
    // of them.
    if (pending_.size() + sizeof length + packet.size() > limit_) {
        ++dropped_;
        return;
    }
    // Appended, not resized and then copied over: zeroing the room first cost as much as the
    // copy itself.
    const auto* lengthBytes = reinterpret_cast<const std::uint8_t*>(&length);
    pending_.insert(pending_.end(), lengthBytes, lengthBytes + sizeof length);
    pending_.insert(pending_.end(), packet.begin(), packet.end());
    if (!scheduled_) {
        scheduled_ = true;
        if (producer_) {
            asio::post(*producer_, [this] { asio::post(consumer_, [this] { drain(); }); });
        } else {
            asio::post(consumer_, [this] { drain(); });
        }
    }
}

std::uint64_t PacketHandoff::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void PacketHandoff::drain() {
    {
        std::lock_guard lock(mutex_);
        pending_.swap(draining_);
        // Cleared under the same lock as the swap, so a packet pushed afterwards posts a new
        // wake-up instead of being stranded.
        scheduled_ = false;
    }
    for (std::size_t at = 0; at < draining_.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, draining_.data() + at, sizeof length);
        at += sizeof length;
        burst_.emplace_back(draining_.data() + at, length);
        at += length;
    }
    deliver_(burst_);
    burst_.clear();
    draining_.clear();
    if (done_) {
        done_();
    }
}

}  // namespace vamu::awg
