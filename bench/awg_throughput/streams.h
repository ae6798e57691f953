// Streams of the vamu-awg benchmarks: the bulk server and its clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "testing/socket_io.h"
#include "windows-awg/device/crypto.h"

namespace vamu::awg::bench {

constexpr std::uint16_t kSocksPort = 31081, kOwnSocksPort = 31082, kBaseSocksPort = 31083;
constexpr std::uint16_t kResponderPort = 51821;
constexpr std::uint16_t kBulkPort = 5001;
inline const std::string kPassword = "benchmark-password-long-enough";
// No byte for this long on a stream ends its transfer as failed.
constexpr long kStallSeconds = 60;

std::string base64(const Key& k);
using vamu::testing::readAll;
using vamu::testing::writeAll;

// Serves on an accepted stream: 'D' + 8-byte length sends that many bytes; 'U' + length reads
// them, then answers one byte; 'E' + count echoes that many single bytes.
void serveBulk(int listener);

// Writes a command and its 8-byte argument in one write. Written as two, the argument waits
// behind the command for its acknowledgement (Nagle's algorithm), and the SOCKS5 listener's
// side of the loopback stream delays that by some 40 ms, the kernel's least delay for an
// acknowledgement it hopes to send along with data. So every stream through SOCKS5 started
// 40 ms late, and one through a tun device did not. sing-box, the listener's real client, sets
// TCP_NODELAY and does not wait so.
bool sendRequest(int fd, char command, std::uint64_t argument);

int connectedSocket(const std::string& ns, const std::string& address, std::uint16_t port);
// A stream through the SOCKS5 listener on socksPort in namespace ns, or -1.
int socksTo(const std::string& ns, const std::string& address, std::uint16_t port,
            std::uint16_t socksPort = kSocksPort);

// Mean round trip of one-byte messages on an open stream, in microseconds; closes fd.
double roundTrip(int fd, std::uint64_t count);
// Megabits per second of one transfer on an open stream, or a negative value; closes fd.
double transfer(int fd, char command, std::uint64_t bytes);
// A download of bytes that prints when its first byte, 64 KiB, 1 MiB, 16 MiB and the last
// byte arrived, in milliseconds from the request; returns Mbit/s like transfer.
double transferTimeline(int fd, std::uint64_t bytes);

}  // namespace vamu::awg::bench
