/*
 * Checks how traffic totals get from a control API answer into the engine fields, above all when
 * the engine changes between question and answer. The fixture runs a real child process as the
 * engine; startRead leaves a read suspended on a held answer, the test may then replace or clear
 * the engine, and answer() releases the read and runs the loop until it ends. The outcome "stored"
 * says only that the read returned without a failure, so the tests look at the totals as well.
 */
#include "app/features/windows/windows_tunnel/engine/engine_counters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/core/async/completer.h"
#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "testing/run.h"

namespace vamu::tunnel {
namespace {

using async::Task;
using nlohmann::ordered_json;

// Taking the completer by value gives the coroutine frame its own handle for the whole wait. The
// test completes the original, so this relies on copies sharing one state.
Task<ordered_json> awaitAnswer(async::Completer<ordered_json> answer) {
    co_return co_await answer.wait();
}

// A control API whose answer the test hands over when it likes.
struct HeldAnswer {
    async::Completer<ordered_json> answer;
    std::string path;
    int port = 0;
    std::string secret;

    // The callback captures `this`, so the HeldAnswer has to outlive every request made through
    // it.
    ControlRequest request() {
        return [this](std::string p, int po, std::string s) {
            path = std::move(p);
            port = po;
            secret = std::move(s);
            return awaitAnswer(answer);
        };
    }
};

Task<std::unique_ptr<ChildProcess>> sleeper() {
    const QStringList arguments{"-c", "sleep 30"};
    co_return co_await ChildProcess::start("/bin/sh", arguments);
}

class Counters : public ::testing::Test {
protected:
    void SetUp() override {
        fields_.engine.reset(testing::run(sleeper()));
        fields_.controlPort = 41000;
        fields_.controlSecret = "secret-1";
    }

    void startRead() {
        // The fixture is passed as a parameter, not captured: the lambda object dies when
        // startRead returns, while the coroutine is still suspended, and captures would die with
        // it.
        auto body = [](Counters* self) -> Task<void> {
            try {
                co_await counters(self->fields_, self->held_.request());
                self->outcome_ = "stored";
            } catch (const Failure& e) {
                self->outcome_ = e.kind();
            }
        };
        async::spawn(body(this));
    }

    // An empty outcome means the read is still pending, so each test can await one read only.
    void answer(ordered_json value) {
        held_.answer.complete(std::move(value));
        testing::spinUntil([this] { return !outcome_.empty(); });
    }

    EngineFields fields_;
    HeldAnswer held_;
    std::string outcome_;
};

TEST_F(Counters, StoresTheTotalsOfTheEngineItAsked) {
    startRead();
    EXPECT_EQ(held_.path, "/connections");
    EXPECT_EQ(held_.port, 41000);
    EXPECT_EQ(held_.secret, "secret-1");
    // 5000000000 does not fit in 32 bits, so a narrowed total would show.
    answer({{"downloadTotal", 5000000000},
            {"uploadTotal", 7},
            {"connections", ordered_json::array()}});
    EXPECT_EQ(outcome_, "stored");
    EXPECT_EQ(fields_.downloadTotal, 5000000000);
    EXPECT_EQ(fields_.uploadTotal, 7);
}

TEST_F(Counters, DropsALateAnswerWhenTheEngineWasReplaced) {
    startRead();
    // The old engine goes first, so the new one may well be made where it was.
    fields_.engine.reset();
    fields_.engine.reset(testing::run(sleeper()));
    answer({{"downloadTotal", 10}, {"uploadTotal", 20}});
    EXPECT_EQ(outcome_, "stored");        // the read itself ended well...
    EXPECT_EQ(fields_.downloadTotal, 0);  // ...but its totals belong to the engine that went
    EXPECT_EQ(fields_.uploadTotal, 0);
}

TEST_F(Counters, DropsALateAnswerWhenTheEngineWasCleared) {
    startRead();
    fields_.engine.reset();
    answer({{"downloadTotal", 10}, {"uploadTotal", 20}});
    EXPECT_EQ(fields_.downloadTotal, 0);
}

TEST_F(Counters, OnlyIntegerTotalsAreRead) {
    // The largest unsigned value, 18446744073709551615, is an integer but exceeds the signed
    // 64-bit maximum of 9223372036854775807, so it is refused too.
    for (const ordered_json& bad :
         {ordered_json{{"downloadTotal", "10"}, {"uploadTotal", 20}},
          ordered_json{{"downloadTotal", 10}, {"uploadTotal", 20.5}},
          ordered_json{{"downloadTotal", 10}},
          ordered_json{{"downloadTotal", 18446744073709551615u}, {"uploadTotal", 1}},
          ordered_json::array({1, 2})}) {
        EXPECT_THROW(totalsOf(bad), FormatError) << bad.dump();
    }
    const TrafficTotals totals = totalsOf({{"uploadTotal", 3}, {"downloadTotal", 4}});
    EXPECT_EQ(totals.download, 4);
    EXPECT_EQ(totals.upload, 3);
}

TEST_F(Counters, AWrongTypeFailsTheReadAndStoresNothing) {
    // The preset 99 reveals an overwrite. The valid upload total of 1 must not be stored either,
    // so both values have to be read before one is written.
    fields_.downloadTotal = 99;
    startRead();
    answer({{"downloadTotal", "123"}, {"uploadTotal", 1}});
    EXPECT_EQ(outcome_, "FormatError");
    EXPECT_EQ(fields_.downloadTotal, 99);
    EXPECT_EQ(fields_.uploadTotal, 0);
}

}  // namespace
}  // namespace vamu::tunnel
