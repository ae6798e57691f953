#pragma once
// Awaiting the next emission of a Qt signal. The connection is made when the waiter is
// created, so an operation can be started after it without missing a quick signal:
//
//     auto done = nextSignal(reply, &QNetworkReply::finished);
//     reply->start();
//     co_await done;

#include <QObject>
#include <memory>
#include <tuple>
#include <type_traits>

#include "app/core/async/completer.h"
#include "app/core/errors/failure.h"

namespace vamu::async {

template <typename... Args>
class SignalWaiter {
public:
    using Values = std::tuple<std::decay_t<Args>...>;

    template <typename Sender>
    SignalWaiter(Sender* sender, void (Sender::*signal)(Args...))
        : context_(std::make_unique<QObject>()) {
        Completer<Values> arrived = arrived_;
        QObject* context = context_.get();
        // Later emissions are ignored by the completer; the connection ends with the waiter.
        QObject::connect(sender, signal, context, [arrived](Args... args) mutable {
            arrived.complete(Values(args...));
        });
        QObject::connect(sender, &QObject::destroyed, context, [arrived]() mutable {
            arrived.fail(std::make_exception_ptr(StateError("signal sender destroyed")));
        });
    }

    auto operator co_await() const { return arrived_.wait(); }

private:
    Completer<Values> arrived_;
    std::unique_ptr<QObject> context_;
};

template <typename Sender, typename... Args>
SignalWaiter<Args...> nextSignal(Sender* sender, void (Sender::*signal)(Args...)) {
    return SignalWaiter<Args...>(sender, signal);
}

}  // namespace vamu::async
