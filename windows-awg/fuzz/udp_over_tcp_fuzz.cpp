// libFuzzer target: a UDP-over-TCP stream, its header and then its packets, relayed through
// the userspace stack (whose output goes nowhere).
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "windows-awg/fuzz/stream_pair.h"
#include "windows-awg/proxy/dialer.h"
#include "windows-awg/proxy/udp_over_tcp.h"
#include "windows-awg/stack/lwip_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::StreamPair pair;
    // The stack uses the pair's io_context and the dialer uses the stack. Statics are destroyed in
    // reverse order, so this order keeps each one alive for its user.
    static vamu::awg::Stack stack(pair.io, {asio::ip::make_address("10.0.0.2")}, 1420,
                                  asio::ip::make_address("1.1.1.1"));
    static vamu::awg::Dialer dialer(stack);
    auto server = std::make_shared<asio::ip::tcp::socket>(pair.accept(data, size));
    asio::co_spawn(
        pair.io,
        [server]() -> asio::awaitable<void> {
            try {
                // The header comes first in the stream and must be consumed before the relay reads
                // packets from the same socket.
                vamu::awg::UdpOverTcpHeader header =
                    co_await vamu::awg::readUdpOverTcpHeader(*server);
                co_await vamu::awg::packets(dialer, server, std::move(header),
                                            std::chrono::milliseconds(100));
            } catch (const std::exception&) {
            }
        },
        asio::detached);
    // Drives the relay for up to a second, so a stalled one cannot hold up the next input.
    pair.finish();
    return 0;
}
