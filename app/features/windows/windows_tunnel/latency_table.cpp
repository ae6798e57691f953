/*
 * Keeps the latency map and logs each set id in a journal, so a reader holding an earlier mark
 * gets just the tail it has not seen. Replacing or removing entries begins a new generation
 * instead, because the journal can express only sets.
 */
#include "app/features/windows/windows_tunnel/latency_table.h"

#include <utility>

namespace vamu::tunnel {

LatencyTable& LatencyTable::operator=(LatencyMap entries) {
    map_ = std::move(entries);
    startOver();
    return *this;
}

void LatencyTable::set(const std::string& id, int ms) {
    map_[id] = ms;
    if (journal_.size() == kRemembered) {
        // Forget the older half at once, so that a set costs the same however long it runs.
        journal_.erase(journal_.begin(), journal_.begin() + kRemembered / 2);
        // At 4096 ids the first 2048 go and the start moves from 0 to 2048, so a mark taken at
        // 3000 still maps to index 952.
        journalStart_ += kRemembered / 2;
    }
    journal_.push_back(id);
}

void LatencyTable::erase(const std::string& id) {
    if (map_.erase(id) > 0) {
        startOver();
    }
}

void LatencyTable::startOver() {
    ++generation_;
    journal_.clear();
    journalStart_ = 0;
}

std::optional<std::span<const std::string>> LatencyTable::changedSince(Mark since) const {
    const Mark now = mark();
    if (since.generation != now.generation || since.changes < journalStart_ ||
        since.changes > now.changes) {
        return std::nullopt;
    }
    // The span points into the journal, so a later set, erase or replacement can invalidate it.
    return std::span<const std::string>(journal_).subspan(since.changes - journalStart_);
}

}  // namespace vamu::tunnel
