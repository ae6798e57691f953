#include "app/core/async/loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <exception>

#include "app/core/async/task.h"

namespace vamu::async {

namespace {
UnhandledFailureHandler& unhandledHandler() {
    static UnhandledFailureHandler handler;
    return handler;
}
}  // namespace

void setUnhandledFailureHandler(UnhandledFailureHandler handler) {
    unhandledHandler() = std::move(handler);
}

void reportUnhandledFailure(std::exception_ptr error) {
    if (auto& handler = unhandledHandler()) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vamunet: unhandled failure in a detached task: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vamunet: unhandled failure in a detached task\n");
    }
}

namespace {
// Work posted but not yet run; drainPosted runs until it is zero.
int pendingPosts = 0;
}  // namespace

void post(std::function<void()> fn) {
    ++pendingPosts;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fn = std::move(fn)] {
            --pendingPosts;
            fn();
        },
        Qt::QueuedConnection);
}

void drainPosted() {
    // Work run here may post more; Qt defers events posted during a pass to the next one.
    for (int pass = 0; pendingPosts > 0 && pass < 10000; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

}  // namespace vamu::async
