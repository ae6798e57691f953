#include "windows-awg/proxy/accept_loop.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace vamu::awg {

namespace {

// Failures that end one accept, not the listener. Descriptors and memory come back as
// connections end, so the loop waits a moment for them; an aborted connection is simply gone.
bool outOfResources(const asio::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

bool connectionGone(const asio::error_code& ec) {
    return ec == asio::error::connection_aborted || ec == asio::error::connection_reset;
}

}  // namespace

AcceptLimits acceptLimitsForThisProcess() {
    AcceptLimits limits;
#ifndef _WIN32
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        // A quarter of the descriptors at most wait for a handshake; the rest serve the tunnel.
        if (files.rlim_cur != RLIM_INFINITY) {
            limits.pendingHandshakes = std::clamp<std::size_t>(
                static_cast<std::size_t>(files.rlim_cur / 4), 8, limits.pendingHandshakes);
        }
    }
#endif
    return limits;
}

asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor& acceptor, Dialer& dialer,
                                 const SocksAuthenticator& auth, AcceptLimits limits) {
    auto executor = co_await asio::this_coro::executor;
    auto pending = std::make_shared<PendingHandshakes>(limits.pendingHandshakes);
    asio::steady_timer pause(executor);
    for (;;) {
        asio::error_code ec;
        asio::ip::tcp::socket client =
            co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            asio::co_spawn(executor, serveClient(std::move(client), dialer, auth, {}, pending),
                           asio::detached);
            continue;
        }
        if (connectionGone(ec)) {
            continue;
        }
        if (!outOfResources(ec)) {
            co_return;
        }
        pause.expires_after(limits.backOff);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

}  // namespace vamu::awg
