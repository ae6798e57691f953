/*
 * Checks how the Home page turns a state into texts, colours, actions and mascot movement, again
 * as plain functions. Tables hold the cases where limits matter, and the remaining tests change
 * one state step by step. Several rules are tried in a fixed order, so the cases also pin down
 * which one wins when more than one could apply.
 */
#include "app/features/windows/windows_desktop/home_rules.h"

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/core/theme/contrast.h"

namespace vamu::desktop {
namespace {

// The headline asks for both the online tray state and a running engine; clearing only the engine
// flag is enough to lose "You are protected".
DesktopState connectedState() {
    DesktopState s;
    s.trayState = QStringLiteral("online");
    s.engineRunning = true;
    s.wantConnected = true;
    return s;
}

TEST(HomeRules, Volume) {
    // Kilobytes are cut to whole numbers, so 1536 bytes give 1 KB, while larger units keep two
    // decimals. The unit is chosen from the byte count before rounding: 1073741823 is one byte
    // short of a gigabyte, stays in megabytes and rounds to 1024.00 MB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1 KB"},
        {1048575, "1023 KB"},
        {1572864, "1.50 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5368709120, "5.00 GB"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(volume(bytes), QString::fromUtf8(expected)) << bytes;
    }
}

TEST(HomeRules, LatencyColourBands) {
    struct Case {
        std::optional<int> ms;
        theme::Argb dark, light;
    };
    // Each limit belongs to the band below it, so 100 and 101 get different colours. A latency of
    // 0 counts as not measured and looks the same as a missing value.
    const Case cases[] = {
        {std::nullopt, 0xFFA6AFBF, 0xFF626974},
        {0, 0xFFA6AFBF, 0xFF626974},
        {1, 0xFF52DF9C, 0xFF087446},
        {100, 0xFF52DF9C, 0xFF087446},
        {101, 0xFFFFDA54, 0xFF846300},
        {200, 0xFFFFDA54, 0xFF846300},
        {201, 0xFFFFAA57, 0xFFAC4800},
        {500, 0xFFFFAA57, 0xFFAC4800},
        {501, 0xFFFF828B, 0xFFBC2337},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(latencyColor(c.ms, true), c.dark) << c.ms.value_or(-1);
        EXPECT_EQ(latencyColor(c.ms, false), c.light) << c.ms.value_or(-1);
    }
    const QHash<QString, int> measured = {{QStringLiteral("a"), 42}};
    EXPECT_EQ(latencyText(measured, QStringLiteral("a")), QStringLiteral("42 ms"));
    EXPECT_EQ(latencyText(measured, QStringLiteral("b")), QStringLiteral("—"));
    EXPECT_EQ(latencyText(measured, std::nullopt), QStringLiteral("—"));
}

// The latency texts stand on cards and on the selected row, in both themes.
TEST(HomeRules, LatencyColoursAreReadableWhereTheyAreDrawn) {
    for (const theme::AppTheme* t : {&theme::lightTheme(), &theme::darkTheme()}) {
        // The addresses are compared, which works because the loop takes both pointers from the
        // same theme functions.
        const bool dark = t == &theme::darkTheme();
        for (LatencyBand band : {LatencyBand::None, LatencyBand::Fast, LatencyBand::Fair,
                                 LatencyBand::Slow, LatencyBand::Poor}) {
            // Every band is tried on both backgrounds, since a colour that reads well on a card
            // could be too faint on the selected row.
            for (theme::Argb ground : {t->surface, t->status.selectedRow}) {
                EXPECT_GE(theme::contrastRatio(bandColor(band, dark), ground),
                          theme::kReadableContrast)
                    << (dark ? "dark" : "light") << " band " << static_cast<int>(band);
            }
        }
    }
}

TEST(HomeRules, TimerText) {
    // Hours do not wrap into days and may grow past two digits: 25 × 3600 + 61 seconds are 25
    // hours, 1 minute and 1 second.
    EXPECT_EQ(timerText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(timerText(25 * 3600 + 61), QStringLiteral("25:01:01"));
    EXPECT_EQ(timerText(100 * 3600 + 3599), QStringLiteral("100:59:59"));
}

TEST(HomeRules, HeadlineFirstRuleThatApplies) {
    struct Case {
        const char* name;
        DesktopState state;
        const char* english;
        const char* burmese;
    };
    // Starts from a default state and applies one change, so each case names only the fields that
    // matter to it.
    auto with = [](auto change) {
        DesktopState s;
        change(s);
        return s;
    };
    // These cases differ only in their status text, so that text alone has to select the headline.
    // The countdown in it, such as "3s", does not reach the result.
    auto retrying = [&](const char* status) {
        return with([status](DesktopState& s) {
            s.wantConnected = true;
            s.retryPending = true;
            s.retryAttempt = 2;
            s.status = QString::fromUtf8(status);
        });
    };
    const Case cases[] = {
        {"connected", connectedState(), "You are protected", "လုံခြုံစွာ ချိတ်ထားပါပြီ"},
        {"waiting", retrying("Waiting for network · Retrying in 3s"), "Waiting for network…",
         "အင်တာနက် ပြန်ရရန် စောင့်နေသည်…"},
        {"dns", retrying("DNS unavailable · Retrying in 3s"), "DNS unavailable · Retrying…",
         "DNS မရသေးပါ · ပြန်ချိတ်နေသည်…"},
        {"lost", retrying("Reconnecting…"), "Connection lost · Retrying…",
         "လိုင်းပြတ်နေသည် · ပြန်ချိတ်နေသည်…"},
        {"reconnecting", with([](DesktopState& s) {
             s.wantConnected = true;
             s.retryAttempt = 1;
         }),
         "Reconnecting…", "ပြန်ချိတ်နေသည်…"},
        {"connecting", with([](DesktopState& s) { s.wantConnected = true; }), "Connecting…",
         "ချိတ်ဆက်နေသည်…"},
        {"loading", with([](DesktopState& s) { s.loadingServers = true; }), "Loading servers…",
         "ဆာဗာစာရင်း ရယူနေသည်…"},
        {"idle", DesktopState{}, "VPN not connected", "မချိတ်ရသေးပါ"},
        {"stop reason",
         with([](DesktopState& s) { s.status = QStringLiteral("No usable uplink"); }),
         "No usable uplink", "No usable uplink"},
    };
    // Each case is copied because the language is switched on the copy. The stop reason reads the
    // same in both languages, as a status without a translation is shown as it is.
    for (Case c : cases) {
        EXPECT_EQ(headline(c.state), QString::fromUtf8(c.english)) << c.name;
        c.state.burmese = true;
        EXPECT_EQ(headline(c.state), QString::fromUtf8(c.burmese)) << c.name;
    }
    // Online without an engine is not connected.
    DesktopState stale = connectedState();
    stale.engineRunning = false;
    EXPECT_EQ(headline(stale), QStringLiteral("Connecting…"));
}

TEST(HomeRules, HomeActionAndLabel) {
    DesktopState s;
    EXPECT_EQ(homeAction(s), HomeAction::Begin);
    EXPECT_EQ(homeActionLabel(s), QStringLiteral("Tap Vamu to connect"));
    s.busy = true;
    s.loadingServers = true;
    EXPECT_EQ(homeAction(s), HomeAction::Begin);  // only records the wish during the first load
    s.loadingServers = false;
    EXPECT_EQ(homeAction(s), HomeAction::None);  // a stop or a reload runs
    // busy is still set here, but the wish to connect takes precedence: a pending attempt can be
    // cancelled while other work runs.
    s.wantConnected = true;
    EXPECT_EQ(homeAction(s), HomeAction::Cancel);
    EXPECT_EQ(homeActionLabel(s), QStringLiteral("Cancel"));
    s.burmese = true;
    EXPECT_EQ(homeActionLabel(s), QStringLiteral("ရပ်ရန်"));
    DesktopState up = connectedState();
    EXPECT_EQ(homeAction(up), HomeAction::Cancel);
    EXPECT_EQ(homeActionLabel(up), QStringLiteral("Tap Vamu to disconnect"));
}

TEST(HomeRules, SelectedRow) {
    DesktopState s;
    s.visibleRows = {{"a", "Alpha", "SG"}, {"b", "Beta", "JP"}};
    EXPECT_FALSE(selectedRow(s).has_value());
    // While loading, the current id is tried first, then the saved one, and the first row stands
    // in if neither is set.
    s.loadingServers = true;
    EXPECT_EQ(selectedRow(s)->id, QStringLiteral("a"));  // first preview row while loading
    s.savedServerId = QStringLiteral("b");
    EXPECT_EQ(selectedRow(s)->id, QStringLiteral("b"));
    s.serverId = QStringLiteral("a");
    EXPECT_EQ(selectedRow(s)->id, QStringLiteral("a"));
    // The saved id still points to a listed row, but once loading has ended an unknown current id
    // gives no row instead of falling back to it.
    s.serverId = QStringLiteral("gone");
    s.loadingServers = false;
    EXPECT_FALSE(selectedRow(s).has_value());
    // With nothing listed there is no first row to preview, so loading gives an empty result too.
    s.visibleRows.clear();
    s.loadingServers = true;
    EXPECT_FALSE(selectedRow(s).has_value());
}

TEST(HomeRules, TrafficLine) {
    DesktopState s = connectedState();
    s.downloadTotal = 1572864;
    s.uploadTotal = 2048;
    EXPECT_EQ(trafficLine(s), QStringLiteral("↓  1.50 MB       ↑  2 KB"));
    // The totals are still in the state; leaving the online state is enough to empty the line.
    s.trayState = QStringLiteral("waiting");
    EXPECT_EQ(trafficLine(s), QString());
}

TEST(HomeRules, FoxMotionAndHitArea) {
    EXPECT_EQ(foxMotion(false, true), FoxMotion::Repeat);
    EXPECT_EQ(foxMotion(true, false), FoxMotion::PlayOnce);
    EXPECT_EQ(foxMotion(false, false), FoxMotion::Rest);
    EXPECT_DOUBLE_EQ(foxAmplitude(true), 22);
    EXPECT_DOUBLE_EQ(foxAmplitude(false), 7);
    // The hit area is a circle around the centre of the box, at 92, 84. A point 95 to the right
    // still counts although it lies past the edge at 184, while 68 both ways is about 96.2 away
    // and misses.
    EXPECT_TRUE(foxHit(92, 84, 184, 168));
    EXPECT_TRUE(foxHit(92 + 95, 84, 184, 168));
    EXPECT_FALSE(foxHit(92 + 68, 84 + 68, 184, 168));  // a corner of the box, 96 away
    EXPECT_FALSE(foxHit(0, 0, 184, 168));
}

}  // namespace
}  // namespace vamu::desktop
