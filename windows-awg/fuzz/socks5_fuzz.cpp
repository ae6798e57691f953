// libFuzzer target: the SOCKS5 handshake, as a client's bytes on a real connection.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "windows-awg/fuzz/stream_pair.h"
#include "windows-awg/proxy/socks5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::StreamPair pair;
    static const vamu::awg::SocksAuthenticator auth("vamu", "a-password-of-some-length");
    auto server = std::make_shared<asio::ip::tcp::socket>(pair.accept(data, size));
    asio::co_spawn(
        pair.io,
        [server]() -> asio::awaitable<void> {
            // Arbitrary bytes often make a bad handshake, so an exception is a normal end of the
            // run.
            try {
                co_await vamu::awg::socksHandshake(*server, auth);
            } catch (const std::exception&) {
            }
        },
        asio::detached);
    // The coroutine makes progress only while this runs the io_context, for up to a second; the
    // client's socket is dropped afterwards.
    pair.finish();
    return 0;
}
