/*
 * Runs the app's real entry point against a scripted host and checks how it starts, exits and
 * shuts down. Each test answers the host's calls in advance, passes callbacks for the first frame
 * and for exit, then spins the event loop until one of them, or a host call, shows how far the
 * start has got. The app's state outlives the call to main, so each run must end in
 * app::shutdown() before the next begins.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/main_windows_preview.h"
#include "testing/fake_host.h"
#include "testing/run.h"

namespace vamu {
namespace {

// How a run ended. An empty exit code means exit was never called, which differs from exiting with
// 0.
struct Outcome {
    std::optional<int> exitCode;
    bool frameReady = false;
};

// Runs the library's entry against a scripted host until it either ends the program or
// has built its first frame.
Outcome runEntry(testing::FakeHost& host, std::vector<std::string> arguments,
                 QQuickWindow* window) {
    Outcome outcome;
    app::main(app::Embedding{.window = window,
                             .messenger = &host.appMessenger(),
                             .firstFrameReady = [&] { outcome.frameReady = true; },
                             .exit = [&](int code) { outcome.exitCode = code; }},
              std::move(arguments));
    EXPECT_TRUE(testing::spinUntil([&] { return outcome.exitCode || outcome.frameReady; }));
    // The callbacks write to the local outcome by reference, so the app is shut down before that
    // variable goes away.
    app::shutdown();
    return outcome;
}

// Smoke mode needs no window: a compatible host gives exit code 0 after a single host call, and no
// first frame is reported.
TEST(AppEntry, SmokeModeAnswersWithTheHostCheckAndBuildsNothing) {
    testing::FakeHost good;
    good.answerAsCompatibleHost();
    const Outcome ok = runEntry(good, {"--vamu-preview-smoke"}, nullptr);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_FALSE(ok.frameReady);
    EXPECT_EQ(good.calls().size(), 1u) << "nothing but the host check ran";

    testing::FakeHost wrong;
    // Schema 2 where the check wants 1, with the other entries absent, so the host is refused.
    wrong.answer("getHostInfo", channel::Success{channel::Map{{"schemaVersion", std::int32_t{2}}}});
    EXPECT_EQ(runEntry(wrong, {"--vamu-preview-smoke"}, nullptr).exitCode,
              app::kSmokeIncompatibleExit);
}

TEST(AppEntry, ANormalStartBuildsTheRootIntoTheHostWindowAndNotesALogonStart) {
    testing::FakeHost host;
    host.answerAsCompatibleHost();
    QQuickWindow window;
    window.resize(800, 600);
    // Stays at -1 if the callback finds no item in the window, which cannot be mistaken for a real
    // width.
    qreal contentWidth = -1;
    bool frameReady = false;
    app::main(app::Embedding{.window = &window,
                             .messenger = &host.appMessenger(),
                             .firstFrameReady =
                                 [&] {
                                     frameReady = true;
                                     const auto items = window.contentItem()->childItems();
                                     // Measured inside the callback, so the root must already fill
                                     // the 800 wide window when the first frame is reported, not
                                     // some time later.
                                     contentWidth = items.isEmpty() ? -1 : items.first()->width();
                                 },
                             .exit = [](int) { ADD_FAILURE() << "a normal start must not exit"; }},
              {"--startup"});
    ASSERT_TRUE(testing::spinUntil([&] { return frameReady; }));
    ASSERT_NE(app::controller(), nullptr);
    EXPECT_TRUE(app::controller()->launchedAtLogon());
    EXPECT_EQ(window.title(), "Vamunet - Windows preview");
    EXPECT_EQ(contentWidth, 800);
    app::shutdown();
    // The window keeps its own popup overlay (the drawer made it); the screens and their popups
    // are gone.
    for (QQuickItem* left : window.contentItem()->childItems()) {
        EXPECT_STREQ(left->metaObject()->className(), "QQuickOverlay")
            << "shutdown releases the screens";
        EXPECT_TRUE(left->childItems().isEmpty()) << "shutdown releases the popups";
    }
}

// The host's reply to the device binding arrives after the app has shut down: the load that
// waited for it resumes into a disposed controller, which asks the host nothing more.
TEST(AppEntry, AHostReplyThatArrivesAfterShutdownFindsTheControllerDisposed) {
    testing::FakeHost host;
    host.answerAsCompatibleHost();
    bool asked = false;
    // Shuts the app down from inside the host's answer, while the load is still waiting for it;
    // the valid reply then arrives with nothing left to use it.
    host.answer("binding", [&](const channel::Value&) -> channel::Reply {
        asked = true;
        app::shutdown();
        return channel::Success{std::string(64, 'b')};
    });
    bool frameReady = false;
    app::main(app::Embedding{.window = nullptr,
                             .messenger = &host.appMessenger(),
                             .firstFrameReady = [&] { frameReady = true; },
                             .exit = [](int) { ADD_FAILURE() << "a normal start must not exit"; }},
              {});
    ASSERT_TRUE(testing::spinUntil([&] { return asked; }));
    // Taken once the shutdown has run. Running until idle lets the waiting load resume, so an
    // equal count afterwards shows that it made no further call.
    const std::size_t callsAtShutdown = host.calls().size();
    testing::runUntilIdle();
    EXPECT_TRUE(frameReady);
    EXPECT_EQ(host.calls().size(), callsAtShutdown);
    EXPECT_EQ(host.count("exit"), 0);
}

}  // namespace
}  // namespace vamu
