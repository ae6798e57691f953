// The frame, Home, Servers and Settings on the offscreen platform over the real tunnel
// controller: layout at both widths, controller changes showing in the pages, controls found by
// name and clicked with the mouse, and screenshots of every combination.

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QQuickItem>

#include "app/core/app_values.h"
#include "app/features/windows/windows_desktop/frame_rules.h"
#include "app/features/windows/windows_desktop/tests/screen_fixture.h"

namespace vamu::desktop::testing {
namespace {

// Only the identifying fields vary between entries; host and port are the same throughout. The
// default protocol matters to the search test, where sg-1, de-1 and gl-1 are found by "vless"
// because they leave that argument out.
Json record(const char* id, const char* name, const char* country, const char* protocol = "VLESS") {
    return Json{{"id", id},
                {"name", name},
                {"country", country},
                {"protocol", protocol},
                {"hostname", "198.18.0.1"},
                {"port", 443}};
}

// The order is part of the contract: tests read index 1 of the layout's rows and expect jp-1, and
// take the first row to be sg-1. Countries are deliberately uneven, some as codes, some as English
// names and one in Burmese, so search cannot rely on one spelling. The list is built once and
// handed out by reference for the whole run.
const std::vector<Json>& catalogue() {
    static const std::vector<Json> rows = {record("sg-1", "Singapore 1", "SG"),
                                           record("jp-1", "Tokyo", "Japan", "VMESS"),
                                           record("us-1", "New York", "United States", "SS"),
                                           record("de-1", "Frankfurt", "DE"),
                                           record("mm-1", "Yangon", "မြန်မာ", "WIREGUARD"),
                                           record("gl-1", "Anycast", "Global")};
    return rows;
}

// gl-1 has no entry, so one row of the catalogue stays without a measured latency. The other
// values spread over the colour bands: 38 and 96 are at most 100, 188 is at most 200, 240 is at
// most 500 and 612 lies above that.
const tunnel::LatencyMap kLatency = {
    {"sg-1", 38}, {"jp-1", 96}, {"us-1", 188}, {"de-1", 240}, {"mm-1", 612}};

// A loaded catalogue with a selection, as the controller stands after its first load.
void populate(Screen& screen) {
    // The fields are written straight into the controller, with no redraw of their own. Callers
    // read the pages right after populate returns, so the serve call has to stay last and leave
    // them up to date.
    fieldsOf(screen.tunnel).serverId = "sg-1";
    fieldsOf(screen.tunnel).hwid = "win-abc";
    fieldsOf(screen.tunnel).deviceBindingId = std::string(64, 'b');
    screen.serve(catalogue(), kLatency);
}

// Reads the file anew on each call, so a test sees what has reached the disk and not what the
// controller holds in memory. A file that cannot be opened reads as empty, which makes a check for
// a stored value fail instead of crash.
QByteArray preferencesFile(Screen& screen) {
    QFile f(screen.tunnel.settings());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts one pixel below the breakpoint and resizes the same window across it, so the switch from
// menu button to side panel has to happen live and not just when the window is built.
TEST(DesktopScreen, DrawerBelow730SidePanelFrom730) {
    Screen screen(729);
    ASSERT_TRUE(screen.root);
    populate(screen);
    EXPECT_TRUE(screen.shown("menuButton"));
    EXPECT_FALSE(screen.shown("sidePanel"));
    screen.resize(730, 760);
    EXPECT_FALSE(screen.shown("menuButton"));
    ASSERT_TRUE(screen.shown("sidePanel"));
    EXPECT_DOUBLE_EQ(screen.item("sidePanel")->width(), 215);
    EXPECT_EQ(screen.item("sidePanel")->property("color").value<QColor>(),
              screen.layout.theme()->colors().value("navBackground").value<QColor>());
    // Beside a panel of 215, a window of 730 leaves 515 for the page, well under the cap of 820.
    // At 1400 it would leave 1185, so there the cap decides and the width is exactly 820.
    EXPECT_LE(screen.item("pageBody")->width(), 820);
    screen.resize(1400, 760);
    EXPECT_DOUBLE_EQ(screen.item("pageBody")->width(), 820);
}

// Goes through the pages while the controller changes underneath them: first the status, then the
// catalogue, then a running measurement, then a connection. Each step builds on the state the
// earlier ones left.
TEST(DesktopScreen, ControllerChangesShowInThePages) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("VPN not connected"));
    screen.redraw(
        [&] { fieldsOf(screen.tunnel).status = QStringLiteral("No compatible servers"); });
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("No compatible servers"));

    screen.layout.navigate(ServersPage);
    screen.settle();
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 0"));
    // Before the catalogue arrives there is no delegate for the row at all, so the lookup gives
    // null and not a hidden item.
    EXPECT_EQ(screen.item("serverRow_jp-1"), nullptr);
    // The Servers page is already open here, so the header has to go from 0 to 6 without any
    // navigation to refresh it.
    populate(screen);
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    ASSERT_TRUE(screen.shown("serverRow_jp-1"));
    const QVariantMap row = screen.layout.serverRows().value(1).toMap();
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Tokyo"));
    EXPECT_EQ(row.value("latency").toString(), QStringLiteral("96 ms"));

    // A running measurement changes the caption and locks both buttons that depend on latencies,
    // so a second measurement cannot be started from the page.
    screen.redraw([&] { fieldsOf(screen.tunnel).measuring = true; });
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("Testing…"));
    EXPECT_FALSE(screen.item("bestServerButton")->isEnabled());
    EXPECT_FALSE(screen.item("refreshLatencyButton")->isEnabled());

    screen.layout.navigate(HomePage);
    // 3723 seconds are 3600 + 2 × 60 + 3, shown as 01:02:03. The byte totals are 15 × 1048576 down
    // and 2 × 1048576 up, shown as 15.00 MB and 2.00 MB.
    screen.connectTunnel(3723, 15728640, 2097152);
    EXPECT_EQ(screen.textOf("headline"), QStringLiteral("You are protected"));
    EXPECT_EQ(screen.textOf("timer"), QStringLiteral("01:02:03"));
    EXPECT_EQ(screen.textOf("traffic"), QStringLiteral("↓  15.00 MB       ↑  2.00 MB"));
}

// Compares the address of the row's item before and after the change. Equal addresses mean the
// list updated the existing delegate; a list rebuilt from scratch would put a new item in its
// place.
TEST(DesktopScreen, ANewLatencyUpdatesItsRowInPlaceAndTheSidePanelAnswersClicks) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.click("nav_1");
    ASSERT_EQ(screen.layout.page(), ServersPage) << "a click on the side panel opens the page";
    QQuickItem* row = screen.item("serverRow_jp-1");
    ASSERT_NE(row, nullptr);
    // Only jp-1 changes, from 96 to 41. The new value is then checked twice, in the row data of
    // the layout and in the label on screen, because the data could be right while the kept
    // delegate still shows the old text.
    screen.redraw([&] { fieldsOf(screen.tunnel).latencyMs.set("jp-1", 41); });
    EXPECT_EQ(screen.item("serverRow_jp-1"), row) << "the row's delegate survives a new latency";
    EXPECT_EQ(screen.layout.serverRows().value(1).toMap().value("latency").toString(),
              QStringLiteral("41 ms"));
    EXPECT_EQ(screen.textOf("latency_jp-1"), QStringLiteral("41 ms")) << "and shows it";
}

// Sends two toasts back to back, with no event processing between them, and expects just the
// second text. A queue that showed them in turn would fail here.
TEST(DesktopScreen, AToastShowsAtTheFootAndTheNewestReplacesIt) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    EXPECT_FALSE(screen.shown("toast"));
    screen.tunnel.toast(QStringLiteral("First"));
    screen.tunnel.toast(QStringLiteral("Request not confirmed. Refresh before retrying."));
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.shown("toast"); }));
    EXPECT_EQ(screen.textOf("toastText"),
              QStringLiteral("Request not confirmed. Refresh before retrying."));
    QQuickItem* toast = screen.item("toast");
    // The item's own rectangle starts at 0, 0, so it has to be mapped to the scene before it can
    // be compared with the window. Scene y grows downwards, which is why a top edge beyond half
    // the height means the lower half.
    const QRectF box = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
    // The horizontal check below centres the toast on the page area. In a window of 1000 with a
    // panel of 215 that centre is 215 + 785 / 2 = 607.5, while the centre of the whole window
    // would be 500.
    EXPECT_GT(box.top(), screen.window.height() / 2) << "at the foot of the window";
    // Over the page, not over the side panel.
    EXPECT_NEAR(box.center().x(), kSidePanelWidth + (screen.window.width() - kSidePanelWidth) / 2.0,
                1);
    // The expected colours are taken from the theme and not written out, so the checks hold
    // whether the light or the dark theme is active.
    const QVariantMap colors = screen.layout.theme()->colors();
    EXPECT_EQ(toast->property("color").value<QColor>(), colors.value("fill").value<QColor>());
    EXPECT_EQ(screen.item("toastText")->property("color").value<QColor>(),
              colors.value("text").value<QColor>());
    EXPECT_DOUBLE_EQ(toast->property("radius").toDouble(), 16);
}

TEST(DesktopScreen, MascotStartsTheControllersConnect) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    // The answer has to be in place before the click. It is a call that succeeds with the value
    // false, meaning the host responded and said no, which is a different case from a failed call.
    screen.host.answer("canStartTunnel", channel::Success{false});
    populate(screen);
    screen.click("foxButton");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return !screen.tunnel.fields().busy; }));
    screen.settle();
    // One call shows that the click reached the controller's connect and that a refusal is not
    // retried. The wish to be connected is dropped as well, and the headline tells the user what
    // to do instead.
    EXPECT_EQ(screen.host.count("canStartTunnel"), 1);
    EXPECT_FALSE(screen.tunnel.fields().wantConnected);
    EXPECT_EQ(screen.textOf("headline"),
              QStringLiteral("Reopen as administrator to start the VPN."));
}

// The same button is taken through three situations: idle, busy with something else, and busy with
// the first load. Only the middle one locks it. The accessible name follows the wish, so it reads
// Disconnect before any tunnel is up.
TEST(DesktopScreen, MascotFollowsTheHomeAction) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    EXPECT_EQ(screen.item("foxButton")->property("accessibleName").toString(),
              QStringLiteral("Connect"));
    screen.redraw([&] { fieldsOf(screen.tunnel).busy = true; });  // a stop runs, not the first load
    EXPECT_FALSE(screen.item("foxButton")->isEnabled());
    EXPECT_FALSE(screen.item("homeActionButton")->isEnabled());
    // The click is sent although the button is disabled, to show that it has no effect on the
    // controller and does not just look inactive.
    screen.click("homeActionButton");
    EXPECT_FALSE(screen.tunnel.fields().wantConnected);

    // During the first load the wish is recorded; the attempt waits for the load to end.
    screen.redraw([&] { fieldsOf(screen.tunnel).loadingServers = true; });
    // busy is still true from the step above; loadingServers alone is what opens the button again.
    EXPECT_TRUE(screen.item("foxButton")->isEnabled());
    screen.click("foxButton");
    EXPECT_TRUE(screen.tunnel.fields().wantConnected);
    EXPECT_EQ(screen.tunnel.fields().trayState, QStringLiteral("waiting"));
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Cancel"));
    EXPECT_EQ(screen.item("foxButton")->property("accessibleName").toString(),
              QStringLiteral("Disconnect"));
    // No question to the host yet: the wish is recorded and the tray waits, but no attempt to
    // start has begun.
    EXPECT_EQ(screen.host.count("canStartTunnel"), 0);
}

TEST(DesktopScreen, TappingWhileConnectedStopsTheTunnel) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.connectTunnel(5, 2048, 1024);
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Tap Vamu to disconnect"));
    // Back on Home while connected, the mascot rests: it jumps when the tunnel comes up only.
    screen.layout.navigate(ServersPage);
    screen.layout.navigate(HomePage);
    // Several frames are sampled because a jump set off by the navigation could still be at rest
    // in the first one. Any movement shows as a vertical offset of the picture, and 0.01 only
    // absorbs rounding.
    for (int frame = 0; frame < 4; ++frame) {
        screen.settle();
        EXPECT_LT(std::abs(screen.item("foxPicture")->y()), 0.01) << "frame " << frame;
    }
    screen.click("homeActionButton");
    // Stopping is asynchronous, so both conditions are needed: the engine must be gone and the
    // controller must have finished its work before the final texts are read.
    ASSERT_TRUE(vamu::testing::spinUntil(
        [&] { return !screen.tunnel.fields().engine && !screen.tunnel.fields().busy; }));
    screen.settle();
    EXPECT_FALSE(screen.tunnel.fields().wantConnected);
    EXPECT_EQ(screen.tunnel.fields().trayState, QStringLiteral("off"));
    // Only the beginning is compared, so the headline may carry more text after this phrase.
    EXPECT_TRUE(screen.textOf("headline").startsWith(QStringLiteral("VPN not connected")));
    EXPECT_EQ(screen.textOf("homeActionButton"), QStringLiteral("Tap Vamu to connect"));
}

TEST(DesktopScreen, ClickingAServerRowChoosesAndConnects) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    screen.host.answer("canStartTunnel", channel::Success{false});
    populate(screen);
    // populate has chosen sg-1, so the choice is cleared first. Whatever id is found later can
    // then only come from the click.
    fieldsOf(screen.tunnel).serverId.reset();
    screen.layout.navigate(ServersPage);
    screen.settle();
    screen.click("serverRow_jp-1");
    // The host being asked proves that the click went on from choosing to connecting. Its answer
    // is false, so the attempt ends there.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.host.count("canStartTunnel") == 1; }));
    EXPECT_EQ(screen.tunnel.fields().serverId, std::optional<std::string>("jp-1"));
    // The fragment is compared as raw text, so it also depends on the file being written without
    // spaces around the colon.
    EXPECT_TRUE(preferencesFile(screen).contains(R"("server":"jp-1")"))
        << preferencesFile(screen).toStdString();
}

// Checks both halves of being disabled: the look of the row, and that a click changes neither the
// chosen server nor the wish to connect. Afterwards everything has to come back once busy ends.
TEST(DesktopScreen, ServerRowsIgnoreClicksAndLookDisabledWhileBusy) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.layout.navigate(ServersPage);
    screen.redraw([&] { fieldsOf(screen.tunnel).busy = true; });
    QQuickItem* row = screen.item("serverRow_jp-1");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isEnabled());
    // The fading is applied to the content item inside the row control and not to the row itself,
    // so the opacity has to be read from there.
    auto* content = row->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_LT(content->opacity(), 0.6) << "a row that ignores clicks looks it";
    screen.click("serverRow_jp-1");
    EXPECT_EQ(screen.tunnel.fields().serverId, std::optional<std::string>("sg-1"));
    EXPECT_FALSE(screen.tunnel.fields().wantConnected);

    // The row and content pointers from above are used again, which relies on the delegates living
    // through the change of busy.
    screen.redraw([&] { fieldsOf(screen.tunnel).busy = false; });
    EXPECT_TRUE(row->isEnabled());
    EXPECT_DOUBLE_EQ(content->opacity(), 1.0);
}

// Rows of the Servers page whose delegates exist, in list order.
QStringList listedRows(Screen& screen) {
    QStringList ids;
    // The layout's rows give the order and the items on screen decide which ids count, so the
    // result can be compared directly with an ordered list of ids.
    for (const QVariant& row : screen.layout.serverRows()) {
        const QString id = row.toMap().value("id").toString();
        // The byte array is a temporary that lives until the whole condition has been evaluated,
        // so the pointer into it stays valid for the call.
        if (screen.shown(("serverRow_" + id).toUtf8().constData())) {
            ids << id;
        }
    }
    return ids;
}

TEST(DesktopScreen, SearchFiltersTheServersAsTheUserTypes) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.click("nav_1");
    ASSERT_TRUE(screen.shown("serverSearch"));
    EXPECT_EQ(listedRows(screen).size(), 6);

    // The click gives the field the keyboard focus; without it the typed characters would not
    // reach the field.
    screen.click("serverSearch");
    screen.type(QStringLiteral("Tok"));
    screen.settle();
    EXPECT_EQ(listedRows(screen), QStringList{"jp-1"});
    // The header keeps counting the whole catalogue while a filter is active; only the list
    // shrinks. One row is 56 high, so a single match gives a list of exactly 56.
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    EXPECT_DOUBLE_EQ(screen.item("serverList")->height(), 56) << "the list fits what it shows";

    // A latency that arrives while the list is filtered updates the row in place.
    QQuickItem* tokyo = screen.item("serverRow_jp-1");
    screen.redraw([&] { fieldsOf(screen.tunnel).latencyMs.set("jp-1", 12); });
    EXPECT_EQ(screen.item("serverRow_jp-1"), tokyo);

    // Selects the text already in the field, so the next characters replace it. Without this the
    // field would hold "Tokvless" and match nothing. The later searches do the same.
    QTest::keyClick(&screen.window, Qt::Key_A, Qt::ControlModifier);
    // Typed in lower case while the catalogue says VLESS, so the match must ignore case.
    screen.type(QStringLiteral("vless"));
    screen.settle();
    EXPECT_EQ(listedRows(screen), (QStringList{"sg-1", "de-1", "gl-1"})) << "by protocol";

    // Burmese: the name of a country whose row carries only its code or its English name.
    screen.layout.setLanguage(true);
    screen.settle();
    QTest::keyClick(&screen.window, Qt::Key_A, Qt::ControlModifier);
    // The entry holds only "SG" and "Singapore 1", neither of which contains the typed word, so
    // the match has to come from the translated country name.
    screen.type(QStringLiteral("စင်္ကာပူ"));
    screen.settle();
    EXPECT_EQ(listedRows(screen), QStringList{"sg-1"});
    QTest::keyClick(&screen.window, Qt::Key_A, Qt::ControlModifier);
    screen.type(QStringLiteral("ဂျပန်"));
    screen.settle();
    EXPECT_EQ(listedRows(screen), QStringList{"jp-1"});

    QTest::keyClick(&screen.window, Qt::Key_A, Qt::ControlModifier);
    screen.type(QStringLiteral("zzz"));
    screen.settle();
    EXPECT_TRUE(listedRows(screen).isEmpty());
    // An empty result shows its own notice, so the user can tell a search without matches from a
    // list that failed to appear.
    EXPECT_TRUE(screen.shown("noMatchingServers"));

    // Leaving the page clears the field; nothing of it is stored.
    screen.click("nav_0");
    screen.click("nav_1");
    EXPECT_EQ(screen.textOf("serverSearch"), QString());
    EXPECT_EQ(listedRows(screen).size(), 6);
    EXPECT_FALSE(preferencesFile(screen).contains("zzz"));
}

// Switches the language on an open page and sorts the texts into two groups: the caption and page
// title are translated, while the server header and the Connected label stay English.
TEST(DesktopScreen, LanguageChangesTheCaptionNotTheEnglishLabels) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    screen.connectTunnel(60, 0, 0);
    screen.layout.navigate(ServersPage);
    screen.settle();
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("Last direct ms"));
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    screen.layout.setLanguage(true);
    screen.settle();
    EXPECT_TRUE(screen.tunnel.burmese());
    // The choice is already on disk when the page has been redrawn; no separate save is needed.
    EXPECT_TRUE(preferencesFile(screen).contains(R"("my":true)"));
    EXPECT_EQ(screen.textOf("serversCaption"), QStringLiteral("နောက်ဆုံး တိုင်းထားသော ms"));
    EXPECT_EQ(screen.textOf("serversHeader"), QStringLiteral("Servers · 6"));
    // The first row is sg-1, the server populate selected, so it is the one marked as connected.
    const QVariantMap row = screen.layout.serverRows().first().toMap();
    EXPECT_TRUE(row.value("connected").toBool());
    EXPECT_EQ(screen.layout.texts().value("connected").toString(), QStringLiteral("Connected"));
    EXPECT_EQ(screen.textOf("pageTitle"), QStringLiteral("ဆာဗာများ"));
}

// The style draws button labels in capitals unless told otherwise. Every control draws its text
// in a font that keeps the case, and the ink of a label is as wide as the text as written, not
// as its capitals.
TEST(DesktopScreen, LabelsAreDrawnAsWritten) {
    Screen screen(1000);
    ASSERT_TRUE(screen.root);
    populate(screen);
    // The asserts inside this helper return from the lambda only. A missing button is reported,
    // and the test goes on with the next label.
    auto inkMatchesText = [&](const char* name, const QString& expected) {
        QQuickItem* button = screen.item(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->property("text").toString(), expected);
        auto* label = button->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(label, nullptr) << name;
        QFont font = button->property("font").value<QFont>();
        // Reset before measuring, because a font set to capitals would measure both strings in
        // capitals and the comparison below could not tell them apart.
        font.setCapitalization(QFont::MixedCase);
        const QFontMetricsF metrics(font);
        const double asWritten = metrics.horizontalAdvance(expected);
        const double capitals = metrics.horizontalAdvance(expected.toUpper());
        const double ink = screen.inkBox(label).width();
        EXPECT_LT(std::abs(ink - asWritten), std::abs(ink - capitals))
            << name << ": ink " << ink << ", as written " << asWritten << ", capitals " << capitals;
        // An advance width includes a little blank space around the glyphs and the ink does not,
        // so the two differ slightly. With a width of 100 as written, ink from 88 to 112 passes.
        EXPECT_NEAR(ink, asWritten, asWritten * 0.12) << name;
    };
    inkMatchesText("homeActionButton", QStringLiteral("Tap Vamu to connect"));
    screen.redraw([&] { fieldsOf(screen.tunnel).wantConnected = true; });
    inkMatchesText("homeActionButton", QStringLiteral("Cancel"));
    screen.layout.navigate(ServersPage);
    screen.settle();
    inkMatchesText("bestServerButton", QStringLiteral("Best server"));

    for (int page : {HomePage, ServersPage, SettingsPage}) {
        screen.layout.navigate(page);
        screen.settle();
        int texts = 0;
        screen.forEachVisible([&](QQuickItem* item) {
            const QVariant font = item->property("font");
            // Items without a font property return an invalid value here, whose type does not
            // match, so shapes and containers are skipped along with empty labels.
            if (font.metaType() != QMetaType::fromType<QFont>() ||
                item->property("text").toString().isEmpty()) {
                return;
            }
            ++texts;
            const QFont::Capitalization caps = font.value<QFont>().capitalization();
            EXPECT_TRUE(caps != QFont::AllUppercase && caps != QFont::SmallCaps)
                << item->objectName().toStdString() << " "
                << item->property("text").toString().toStdString();
        });
        // Guards the loop above: if the walk found no texts, no check would run and the page would
        // pass unseen.
        EXPECT_GT(texts, 5) << "page " << page;
    }
}

// The switch shows what the host confirmed, not what the user clicked. The first round has the
// host refuse and the second has it agree.
TEST(DesktopScreen, StartWithWindowsFollowsTheHostsAnswer) {
    Screen screen(1000, 900);
    ASSERT_TRUE(screen.root);
    screen.layout.navigate(SettingsPage);
    screen.settle();
    screen.host.answer("startup", channel::Success{false});
    screen.click("startWithWindows");
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return screen.host.count("startup") == 1; }));
    screen.settle();
    // The host was asked to switch the setting on, yet the preference, the check mark and the
    // dependent option all stay off because the answer was false.
    EXPECT_EQ(screen.host.argumentsOf("startup").at(0).asBool(), std::optional<bool>(true));
    EXPECT_FALSE(screen.tunnel.fields().preferences.startWithWindows);
    EXPECT_EQ(screen.tunnel.fields().status, QStringLiteral("Startup setting failed"));
    EXPECT_FALSE(screen.item("startWithWindows")->property("checked").toBool());
    EXPECT_FALSE(screen.shown("startHidden"));

    screen.host.answer("startup", channel::Success{true});
    screen.click("startWithWindows");
    // Waits for the preference and not for the call count, because the preference changes only
    // after the host has answered.
    ASSERT_TRUE(vamu::testing::spinUntil(
        [&] { return screen.tunnel.fields().preferences.startWithWindows; }));
    screen.settle();
    EXPECT_TRUE(preferencesFile(screen).contains(R"("start":true)"));
    EXPECT_TRUE(screen.shown("startHidden"));
}

// Every page in both themes and languages, just below and at the width of the side panel and
// wide; written to VAMU_SCREENSHOTS when it names a folder (the README's pictures come from
// there), else to a folder in the temporary directory. The theme fades take no time here, so no
// picture is caught between two themes. Each picture shows the window background of its theme
// in the bottom right corner, where no page draws.
TEST(DesktopScreen, Screenshots) {
    const QString folder = qEnvironmentVariableIsEmpty("VAMU_SCREENSHOTS")
                               ? QDir::temp().filePath(QStringLiteral("vamunet-screens"))
                               : qEnvironmentVariable("VAMU_SCREENSHOTS");
    QDir().mkpath(folder);
    // The two arrays run in parallel: the name at a position goes into the file name of the page
    // at the same position.
    const char* pages[] = {"home", "servers", "settings"};
    const int pageIndex[] = {HomePage, ServersPage, SettingsPage};
    for (int width : {729, 730, 1200}) {
        Screen screen(width, 760);
        ASSERT_TRUE(screen.root);
        populate(screen);
        fieldsOf(screen.tunnel).preferences.startWithWindows = true;
        screen.connectTunnel(3723, 15728640, 2097152);
        // The mascot's one jump on connect ends before the first picture.
        ASSERT_TRUE(vamu::testing::spinUntil([&] {
            // Settling inside the condition lets frames pass, so the jump can run to its end while
            // the loop waits.
            screen.settle();
            return std::abs(screen.item("foxPicture")->y()) < 0.01;
        }));
        for (const Look& look : kLooks) {
            screen.setLook(look);
            for (int p = 0; p < 3; ++p) {
                screen.layout.navigate(pageIndex[p]);
                const QString name =
                    QStringLiteral("%1/%2-%3-%4.png").arg(folder, pages[p], look.name()).arg(width);
                EXPECT_TRUE(screen.save(name)) << name.toStdString();
                // The values are written as alpha, red, green, blue, with full alpha, so they can
                // be compared directly with a pixel of the picture.
                const QRgb background =
                    look.theme == DesktopTheme::Dark ? QRgb(0xFF07111F) : QRgb(0xFFFAFBFC);
                EXPECT_EQ(screen.fromBottomRight(3), background)
                    << name.toStdString() << " shows " << std::hex << screen.fromBottomRight(3);
            }
            // Of the three widths only 729 is compact, so drawer pictures are made at that width
            // alone.
            if (screen.layout.compactAt(width)) {
                // The drawer over Home, with its scrim.
                screen.layout.navigate(HomePage);
                screen.click("menuButton");
                QObject* drawer = screen.root->findChild<QObject*>("drawer");
                ASSERT_NE(drawer, nullptr);
                // The drawer's position runs from 0 when closed to 1 when fully open; waiting for
                // the end keeps a half open drawer out of the picture.
                ASSERT_TRUE(vamu::testing::spinUntil(
                    [&] { return drawer->property("position").toDouble() >= 1.0; }));
                const QString name =
                    QStringLiteral("%1/drawer-%2-%3.png").arg(folder, look.name()).arg(width);
                EXPECT_TRUE(screen.save(name)) << name.toStdString();
                // The drawer has to be closed completely before the next look, or it would cover
                // the pages photographed then.
                QMetaObject::invokeMethod(drawer, "close");
                ASSERT_TRUE(vamu::testing::spinUntil(
                    [&] { return drawer->property("position").toDouble() <= 0.0; }));
            }
        }
    }
    // The theme object is shared across the process and still holds the mode of the last look, so
    // it is set back for whatever runs next.
    DesktopTheme::instance().setMode(DesktopTheme::System);
}

}  // namespace
}  // namespace vamu::desktop::testing
