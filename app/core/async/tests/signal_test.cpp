/*
 * Checks that a signal waiter keeps the first emission's arguments and that losing the sender ends
 * the wait with an error.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <memory>

#include "app/core/async/signal.h"
#include "app/core/async/tests/emitter.h"
#include "testing/run.h"

namespace vamu::async {
namespace {


TEST(AwaitSignal, GivesTheArgumentsOfTheFirstEmissionAfterTheWaiterWasMade) {
    Emitter emitter;
    auto task = [&]() -> Task<std::tuple<int, QString>> {
        auto next = nextSignal(&emitter, &Emitter::changed);
        // Emitted synchronously right after the waiter exists: not lost.
        emit emitter.changed(1, "one");
        emit emitter.changed(2, "two");
        // The waiter is already complete here, so this returns at once with the first pair.
        co_return co_await next;
    };
    EXPECT_EQ(testing::run(task()), std::make_tuple(1, QString("one")));
}

TEST(AwaitSignal, FailsWhenTheSenderIsDestroyedFirst) {
    auto emitter = std::make_unique<Emitter>();
    auto task = [&]() -> Task<void> {
        auto next = nextSignal(emitter.get(), &Emitter::changed);
        // The zero timer needs a turn of the loop, so the sender dies only after the task has
        // suspended on next.
        QTimer::singleShot(0, [&] { emitter.reset(); });
        co_await next;
    };
    EXPECT_THROW(testing::run(task()), StateError);
}

}  // namespace
}  // namespace vamu::async
