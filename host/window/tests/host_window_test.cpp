/*
 * Checks when the main window is shown, hidden or destroyed. The tests set the HostState flags
 * directly, in the place of the channel and the tray, then call the window's methods and look at
 * its visibility. The order of steps matters, because destruction is final for a window.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "host/window/host_window.h"

namespace vamu::host {
namespace {

TEST(HostWindow, StartsHiddenAtItsLogicalPlaceAndSize) {
    HostState state;
    HostWindow window(state);
    EXPECT_EQ(window.title(), "Vamunet - Windows preview");
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, AHideBeforeTheFirstFrameKeepsItHiddenUntilRestored) {
    HostState state;
    HostWindow window(state);
    state.hiddenByApp = true;
    // The flag set above makes this call do nothing; restore() clears it before showing the
    // window.
    window.showAfterFirstFrame();
    EXPECT_FALSE(window.isVisible());
    window.restore();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(state.hiddenByApp);
}

TEST(HostWindow, CloseHidesWithATrayIconAndEndsTheProgramWithout) {
    HostState state;
    HostWindow window(state);
    int destroyed = 0;
    window.onDestroy = [&] { ++destroyed; };
    window.showAfterFirstFrame();
    ASSERT_TRUE(window.isVisible());

    state.iconShown = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(destroyed, 0) << "with a tray icon the close button only hides";

    state.iconShown = false;
    // Closing to the tray hides the window without setting hiddenByApp, so this call shows it
    // again.
    window.showAfterFirstFrame();
    window.close();
    EXPECT_EQ(destroyed, 1);
    window.restore();
    EXPECT_FALSE(window.isVisible()) << "a destroyed window does not come back";
    window.destroyAndQuit();
    EXPECT_EQ(destroyed, 1) << "destruction runs once";
}

TEST(HostWindow, AWindowBeingDestroyedAcceptsTheCloseThatQuittingSends) {
    // Both values are tried because closeEvent must look at destruction before iconShown;
    // otherwise a shown icon would make it refuse the close.
    for (const bool iconShown : {true, false}) {
        SCOPED_TRACE(iconShown);
        HostState state;
        state.iconShown = iconShown;
        HostWindow window(state);
        window.showAfterFirstFrame();
        window.destroyAndQuit();
        // Quitting closes every window first; a refused close would cancel the quit.
        QCloseEvent event;
        QCoreApplication::sendEvent(&window, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_TRUE(window.close());
    }
}

}  // namespace
}  // namespace vamu::host
