/*
 * Turns a host name into its IPv4 addresses without blocking the event loop. A literal address is
 * answered at once; for a name, the system lookup and a timer race to settle one shared Completer,
 * and the coroutine resumes with whichever comes first.
 */
#include "app/core/net/resolve.h"

#include <QHostInfo>
#include <memory>

#include "app/core/async/completer.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu::net {

async::Task<std::vector<QHostAddress>> resolveIPv4(QString host, async::Millis limit) {
    QHostAddress literal;
    if (literal.setAddress(host)) {
        // An IPv6 literal is refused here, without a lookup.
        if (literal.protocol() != QAbstractSocket::IPv4Protocol) {
            throw IoError("not an IPv4 address");
        }
        co_return std::vector<QHostAddress>{literal};
    }
    async::Completer<QHostInfo> answer;
    // Qt drops the callback once its context object is gone, so the lookup cannot report after
    // this coroutine has ended.
    auto context = std::make_unique<QObject>();
    const int id = QHostInfo::lookupHost(
        host, context.get(), [answer](const QHostInfo& info) mutable { answer.complete(info); });
    async::OneShotTimer timer(limit, [answer]() mutable {
        answer.fail(std::make_exception_ptr(TimeoutError("name resolution timed out")));
    });
    QHostInfo info;
    try {
        info = co_await answer.wait();
    } catch (const TimeoutError&) {
        // The lookup would otherwise go on with nobody waiting for it.
        QHostInfo::abortHostLookup(id);
        throw;
    }
    std::vector<QHostAddress> out;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            out.push_back(a);
        }
    }
    // A failed lookup ends up here too, since it brings no addresses; only "not found" carries a
    // code, other failures have none.
    if (out.empty()) {
        // A lookup for IPv4 alone fails as not found when the name has only other addresses.
        const bool notFound =
            info.error() == QHostInfo::HostNotFound || info.error() == QHostInfo::NoError;
        throw IoError("no IPv4 address for the name",
                      notFound ? std::optional<int>(kHostNotFoundCode) : std::nullopt);
    }
    co_return out;
}

}  // namespace vamu::net
