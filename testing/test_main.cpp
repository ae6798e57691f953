// Test entry: a GUI application on the offscreen platform, so tests of screens and of the
// event loop run without a display.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/core/async/loop.h"

namespace {

// Work a test left queued (a waiter resumed by a process exit in its last moments, a deferred
// delete) runs before the next test starts, so it neither leaks nor lands in another test.
class DrainAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int pass = 0; pass < 3; ++pass) {
            vamu::async::drainPosted();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
    return RUN_ALL_TESTS();
}
