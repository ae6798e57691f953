// The connections that have not authenticated yet.
#pragma once

#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace vamu::awg {

// Connections that have not authenticated yet, oldest first. Any local program may connect and
// then say nothing for the 10 s the handshake may take; past the cap the oldest such connection
// is closed, so idle ones never use up the descriptors the tunnel's own connections need.
class PendingHandshakes {
public:
    explicit PendingHandshakes(std::size_t cap) : cap_(cap) {}
    // Counts `socket` as waiting; closes the oldest waiting one when the cap is reached.
    std::uint64_t admit(const std::shared_ptr<asio::ip::tcp::socket>& socket);
    // The connection authenticated or ended; an unknown ticket is ignored.
    void settle(std::uint64_t ticket) { waiting_.erase(ticket); }
    std::size_t size() const { return waiting_.size(); }

private:
    std::size_t cap_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::weak_ptr<asio::ip::tcp::socket>> waiting_;
};

inline std::uint64_t PendingHandshakes::admit(
    const std::shared_ptr<asio::ip::tcp::socket>& socket) {
    while (!waiting_.empty() && waiting_.size() >= cap_) {
        if (const auto oldest = waiting_.begin()->second.lock()) {
            asio::error_code ignored;
            oldest->close(ignored);
        }
        waiting_.erase(waiting_.begin());
    }
    const std::uint64_t ticket = next_++;
    waiting_.emplace(ticket, socket);
    return ticket;
}

}  // namespace vamu::awg
