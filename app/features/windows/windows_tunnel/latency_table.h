#pragma once
// The measured latencies by server id. Besides the values it counts its changes and keeps the
// ids of the recent ones, so a reader that looks after every change (the screens do, once per
// latency result) takes just what changed instead of comparing a large catalogue's every entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/features/windows/windows_tunnel/server_record.h"

namespace vamu::tunnel {

class LatencyTable {
public:
    // Where the table stood: what a reader keeps between two looks.
    struct Mark {
        std::uint64_t generation = 0;
        std::size_t changes = 0;
    };

    LatencyTable() = default;
    // Replaces every entry; readers start over.
    LatencyTable& operator=(LatencyMap entries);

    void set(const std::string& id, int ms);
    // Removing an entry makes readers start over, as replacing does.
    void erase(const std::string& id);

    const LatencyMap& map() const { return map_; }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    std::size_t count(const std::string& id) const { return map_.count(id); }
    int at(const std::string& id) const { return map_.at(id); }

    Mark mark() const { return Mark{generation_, journalStart_ + journal_.size()}; }
    // The ids set since `since`, oldest first (one may come more than once), or none when the
    // reader must start over: entries were replaced or removed since, or the changes go back
    // further than the table still remembers.
    std::optional<std::span<const std::string>> changedSince(Mark since) const;

private:
    // Enough for every result of a latency pass between two redraws; a reader further behind
    // reads the whole table.
    static constexpr std::size_t kRemembered = 4096;

    void startOver();

    LatencyMap map_;
    std::uint64_t generation_ = 0;
    std::vector<std::string> journal_;  // the ids set in this generation, the latest ones
    std::size_t journalStart_ = 0;      // the change number of journal_.front()
};

}  // namespace vamu::tunnel
