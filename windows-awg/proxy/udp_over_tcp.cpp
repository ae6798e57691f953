/*
 * Relays datagrams between one client's TCP stream and UDP sockets, one socket per destination.
 * readUdpOverTcpHeader must run first on the stream, since its result tells packets whether each
 * frame names its own destination. packets then reads frames in a loop and sends their data on,
 * while a replyTask per destination frames the answers; these tasks write to the same stream and
 * take turns through a shared lock. When the loop ends, it closes the stream and the UDP sockets
 * left in its table.
 */
#include "windows-awg/proxy/udp_over_tcp.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <map>

#include "windows-awg/proxy/watchdog.h"
#include "windows-awg/stack/async_signal.h"

namespace vamu::awg {
namespace {

using asio::use_awaitable;
using Socket = asio::ip::tcp::socket;

// The largest value of the 16-bit length field, so a frame's data always fits.
constexpr std::size_t kBufferSize = 65535;

asio::awaitable<std::uint8_t> readByte(Socket& s) {
    std::uint8_t b = 0;
    co_await asio::async_read(s, asio::buffer(&b, 1), use_awaitable);
    co_return b;
}

asio::awaitable<std::uint16_t> readU16(Socket& s) {
    std::uint8_t b[2];
    co_await asio::async_read(s, asio::buffer(b), use_awaitable);
    co_return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// Reads an address of the given family (4, 16 bytes or a length-prefixed name) and a port.
asio::awaitable<std::string> readDestination(Socket& s, int family) {
    std::string host;
    if (family == 4) {
        asio::ip::address_v4::bytes_type b;
        co_await asio::async_read(s, asio::buffer(b), use_awaitable);
        host = asio::ip::address_v4(b).to_string();
    } else if (family == 6) {
        asio::ip::address_v6::bytes_type b;
        co_await asio::async_read(s, asio::buffer(b), use_awaitable);
        host = asio::ip::address_v6(b).to_string();
    } else {
        std::string name(co_await readByte(s), '\0');
        if (!name.empty()) {
            co_await asio::async_read(s, asio::buffer(name), use_awaitable);
        }
        // Datagrams to names are not carried: the empty host makes their dial fail.
    }
    const std::uint16_t port = co_await readU16(s);
    // A name has been read off the stream, which keeps the next field in place, but only its port
    // is kept: port 53 gives ":53".
    co_return host.empty() ? ":" + std::to_string(port) : destinationText(host, port);
}

// The address part of a reply packet in the per-packet form.
std::vector<std::uint8_t> encodeDestination(const std::string& destination) {
    std::vector<std::uint8_t> out;
    const auto d = parseDestination(destination);
    const auto address = asio::ip::make_address(d->host);
    if (address.is_v4()) {
        out.push_back(0x00);
        const auto b = address.to_v4().to_bytes();
        out.insert(out.end(), b.begin(), b.end());
    } else {
        out.push_back(0x01);
        const auto b = address.to_v6().to_bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    out.push_back(static_cast<std::uint8_t>(d->port >> 8));
    out.push_back(static_cast<std::uint8_t>(d->port));
    return out;
}

struct Connection {
    Connection(std::shared_ptr<Socket> s, bool connectMode)
        : socket(std::move(s)), connect(connectMode), writeLock(socket->get_executor()) {}
    std::shared_ptr<Socket> socket;
    bool connect;
    // Declared after socket because the constructor takes the executor from that member; s has
    // been moved from by then.
    AsyncMutex writeLock;
};

asio::awaitable<void> replyTask(std::shared_ptr<Connection> c, std::shared_ptr<UdpSocket> udp,
                                std::string destination) {
    std::vector<std::uint8_t> buffer(kBufferSize);
    const std::vector<std::uint8_t> prefix =
        c->connect ? std::vector<std::uint8_t>{} : encodeDestination(destination);
    try {
        while (auto n = co_await udp->receive(buffer)) {
            std::vector<std::uint8_t> packet(prefix);
            packet.push_back(static_cast<std::uint8_t>(*n >> 8));
            packet.push_back(static_cast<std::uint8_t>(*n));
            packet.insert(packet.end(), buffer.begin(),
                          buffer.begin() + static_cast<std::ptrdiff_t>(*n));
            // A write may take several steps, and another destination's task could put its bytes
            // between them, which would break the framing.
            co_await c->writeLock.lock();
            std::exception_ptr failure;
            try {
                co_await asio::async_write(*c->socket, asio::buffer(packet), use_awaitable);
            } catch (...) {
                // Kept until the lock is released, so that a failed write cannot leave the other
                // tasks waiting for it.
                failure = std::current_exception();
            }
            c->writeLock.unlock();
            if (failure) {
                break;
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

asio::awaitable<UdpOverTcpHeader> readUdpOverTcpHeader(Socket& s) {
    UdpOverTcpHeader h;
    h.connect = co_await readByte(s) != 0;
    const std::uint8_t type = co_await readByte(s);
    // The types here are 1, 3 and 4, while packets reads 0, 1 and 2 for the same three kinds. An
    // unknown type has no known address length, so nothing after it could be read.
    if (type != 0x01 && type != 0x03 && type != 0x04) {
        throw StreamError("bad address type");
    }
    h.destination = co_await readDestination(s, type == 0x01 ? 4 : (type == 0x04 ? 6 : 0));
    co_return h;
}

asio::awaitable<void> packets(Dialer& dialer, std::shared_ptr<Socket> socket,
                              UdpOverTcpHeader header,
                              std::chrono::steady_clock::duration idleLimit) {
    auto c = std::make_shared<Connection>(socket, header.connect);
    std::map<std::string, std::shared_ptr<UdpSocket>> table;
    std::vector<std::uint8_t> buffer(kBufferSize);
    Watchdog idle(socket->get_executor());
    try {
        for (;;) {
            // Armed once per frame, before its first byte: the limit covers the wait and the whole
            // frame, and replies do not extend it. Closing the socket makes the pending read
            // throw, which ends the loop.
            idle.arm(idleLimit, [socket] {
                asio::error_code ignored;
                socket->close(ignored);
            });
            std::string destination = header.destination;
            if (!header.connect) {
                const std::uint8_t type = co_await readByte(*socket);
                if (type > 0x02) {
                    break;
                }
                destination =
                    co_await readDestination(*socket, type == 0x00 ? 4 : (type == 0x01 ? 6 : 0));
            }
            const std::uint16_t length = co_await readU16(*socket);
            if (length > 0) {
                co_await asio::async_read(*socket, asio::buffer(buffer.data(), length),
                                          use_awaitable);
            }
            auto entry = table.find(destination);
            if (entry == table.end()) {
                // A destination already in the table still passes when it is full, and an erased
                // entry frees its place.
                if (table.size() >= kMaxRelayDestinations) {
                    break;  // short buffer: too many
                }
                std::shared_ptr<UdpSocket> udp;
                try {
                    udp = dialer.dialUdp(destination);
                } catch (const StreamError&) {
                    // The frame has been read in full, so skipping it leaves the stream at the
                    // next one. No entry is stored, so the next datagram dials again.
                    continue;
                }
                entry = table.emplace(destination, udp).first;
                asio::co_spawn(socket->get_executor(), replyTask(c, udp, destination),
                               asio::detached);
            }
            try {
                entry->second->send(std::span<const std::uint8_t>(buffer.data(), length));
            } catch (const StreamError&) {
                // The relay goes on: the next datagram for this destination dials a new socket.
                // replyTask holds its own reference to the old one.
                entry->second->close();
                table.erase(entry);
            }
        }
    } catch (const std::exception&) {
    }
    idle.disarm();
    for (auto& [name, udp] : table) {
        udp->close();
    }
    // The watchdog may have closed the stream already, so an error from closing it again is
    // ignored.
    asio::error_code ignored;
    socket->close(ignored);
}

}  // namespace vamu::awg
