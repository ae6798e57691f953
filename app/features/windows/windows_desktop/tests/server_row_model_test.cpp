// The Servers page's rows kept up to date row by row, and the state reader that hands the
// catalogue's rows on without converting them again.

#include "app/features/windows/windows_desktop/server_row_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::desktop {
namespace {

// Drives ServerRowModel and StateReader through successive states and checks each incremental
// result against one computed from nothing. The model is shown a state, the state is altered and
// shown again, and signal spies tell whether the rows were reset, announced as a changed range or
// left alone. The reader is kept across reads of one controller, so what it remembers between them
// is itself under test. Row ids carry their index, s0, s1 and so on, which lets an announced row
// number be read straight off the id that changed.
QList<ServerRow> rowsOf(int count) {
    QList<ServerRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        rows.append({id, QStringLiteral("Server %1").arg(i), QStringLiteral("JP"),
                     QStringLiteral("VLESS")});
    }
    return rows;
}

// Every row starts at 40 ms with the first one selected. For an empty list, value(0) yields a
// default row, so serverId ends up empty instead of the lookup failing.
DesktopState stateOf(const QList<ServerRow>& rows) {
    DesktopState s;
    s.visibleRows = rows;
    for (const ServerRow& r : rows) {
        s.latencyMs.insert(r.id, 40);
    }
    s.serverId = rows.value(0).id;
    return s;
}

// A new model has no earlier rows to compare with or to leave stale, so its entries are the
// reference for one that was updated step by step.
QVariantList rebuiltFromScratch(const DesktopState& s, const QList<ServerRow>& rows) {
    ServerRowModel fresh;
    fresh.show(s, rows);
    return fresh.entries();
}

// Each change touches the rows it should, announced as one range, and leaves the model as a
// model built from nothing for the same state would be.
TEST(ServerRowModel, OnlyTheRowsAChangeTouchesAreAnnounced) {
    const QList<ServerRow> rows = rowsOf(50);
    struct Case {
        const char* what;
        std::function<void(DesktopState&)> change;
        int first, last;  // -1: nothing announced
    };
    // Ranges are inclusive. Moving the selection from s0 to s20 changes both of those rows, hence
    // 0 to 20; busy shows in all fifty, hence 0 to 49. Writing 40 over 40 changes nothing, so
    // nothing is announced.
    const Case cases[] = {
        {"one latency", [](DesktopState& s) { s.latencyMs[QStringLiteral("s7")] = 90; }, 7, 7},
        {"two latencies",
         [](DesktopState& s) {
             // Rows 3 and 9 change, and one range covers both, including the unchanged rows
             // between them.
             s.latencyMs[QStringLiteral("s3")] = 300;
             s.latencyMs[QStringLiteral("s9")] = 700;
         },
         3, 9},
        {"the same latency again", [](DesktopState& s) { s.latencyMs[QStringLiteral("s5")] = 40; },
         -1, -1},
        {"the selection", [](DesktopState& s) { s.serverId = QStringLiteral("s20"); }, 0, 20},
        {"busy", [](DesktopState& s) { s.busy = true; }, 0, 49},
        {"nothing the rows show", [](DesktopState& s) { s.measuring = true; }, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerRowModel model;
        DesktopState s = stateOf(rows);
        model.show(s, rows);
        // The spies are attached after the first show, so filling the empty model is not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        c.change(s);
        model.show(s, rows);
        EXPECT_EQ(reset.count(), 0);
        if (c.first < 0) {
            EXPECT_EQ(changed.count(), 0);
        } else {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex().row(), c.first);
            EXPECT_EQ(changed[0][1].toModelIndex().row(), c.last);
        }
        EXPECT_EQ(model.entries(), rebuiltFromScratch(s, rows));
    }
}

// Told which latencies changed, the model looks at those rows only, unless something every
// row shows changed too.
TEST(ServerRowModel, KnownLatencyChangesTouchOnlyTheirRows) {
    const QList<ServerRow> rows = rowsOf(50);
    ServerRowModel model;
    DesktopState s = stateOf(rows);
    model.show(s, rows, std::nullopt);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    s.latencyMs[QStringLiteral("s12")] = 300;
    s.latencyMs[QStringLiteral("s30")] = 600;
    // The ids are given with s30 first, yet the range must run from 12 to 30: it follows row
    // positions, not the order of the hint.
    model.show(s, rows, QList<QString>{QStringLiteral("s30"), QStringLiteral("s12")});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 12);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 30);
    EXPECT_EQ(model.entries(), rebuiltFromScratch(s, rows));

    s.latencyMs[QStringLiteral("s40")] = 90;
    // The hint below names only s40, but busy alters every row, so the model has to go beyond the
    // hint and announce 0 to 49.
    s.busy = true;
    model.show(s, rows, QList<QString>{QStringLiteral("s40")});
    // The spy keeps its earlier signal, so this announcement is the second one, at index 1.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 49);
    EXPECT_EQ(model.entries(), rebuiltFromScratch(s, rows));
}

TEST(ServerRowModel, OtherRowsResetTheListAndRenamedOnesAreShownAnew) {
    const QList<ServerRow> rows = rowsOf(5);
    ServerRowModel model;
    DesktopState s = stateOf(rows);
    model.show(s, rows);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Going from five rows to four changes the set of ids, which is answered with a reset and not
    // with a row removal.
    const QList<ServerRow> fewer = rowsOf(4);
    model.show(s, fewer);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);

    // The same ids in another list: the rows stay, what changed in them shows.
    QList<ServerRow> renamed = rowsOf(4);
    renamed[2].name = QStringLiteral("Osaka");
    model.show(s, renamed);
    // Still the one reset from before. The single dataChanged also shows that the reset did not
    // announce any rows that way.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(model.entries().at(2).toMap().value("name").toString(), QStringLiteral("Osaka"));
}

// The layout reads the controller at every change: what its reader gives is what a fresh read
// gives, while the catalogue's rows pass through unconverted when they did not change.
TEST(StateReader, ReadsAgainAsAFreshReadWouldAndKeepsUnchangedRows) {
    // The fields are held by reference, so each write below is what the next read sees, with no
    // redraw in between.
    tunnel::QuietController quiet;
    tunnel::Tunnel& controller = quiet.tunnel;
    tunnel::TunnelFields& f = tunnel::fieldsOf(controller);
    // Makes new record objects on every call, so the catalogue counts as replaced even when ids
    // return.
    auto serve = [&](std::initializer_list<const char*> ids) {
        f.servers.clear();
        for (const char* id : ids) {
            f.servers.push_back(std::make_shared<const nlohmann::ordered_json>(
                nlohmann::ordered_json{{"id", id}, {"name", id}, {"country", "JP"}}));
        }
    };
    // The size is asserted before the rows are indexed; a failed assert leaves only this lambda,
    // and the test goes on.
    auto same = [&](const DesktopState& a, const DesktopState& b) {
        EXPECT_EQ(a.latencyMs, b.latencyMs);
        EXPECT_EQ(a.eligibleIds, b.eligibleIds);
        ASSERT_EQ(a.visibleRows.size(), b.visibleRows.size());
        for (qsizetype i = 0; i < a.visibleRows.size(); ++i) {
            EXPECT_EQ(a.visibleRows[i].id, b.visibleRows[i].id);
            EXPECT_EQ(a.visibleRows[i].name, b.visibleRows[i].name);
        }
    };

    StateReader reader;
    // While the servers load, the visible rows come from the cached preview, which is how the name
    // "Cached" gets through.
    f.loadingServers = true;
    f.previewRows = nlohmann::ordered_json::array({{{"id", "p"}, {"name", "Cached"}}});
    same(reader.read(controller), readState(controller));
    EXPECT_EQ(reader.read(controller).visibleRows.value(0).name, QStringLiteral("Cached"));

    serve({"a", "b", "c"});
    f.loadingServers = false;
    f.latencyMs = {{"a", 10}, {"b", 20}};
    const DesktopState first = reader.read(controller);
    same(first, readState(controller));
    EXPECT_EQ(first.visibleRows.size(), 3);

    // No value means that any latency may differ, so whoever takes it must look at all rows.
    EXPECT_FALSE(reader.takeLatencyChanges()) << "the first read converts them all";
    // One latency is new and one is overwritten, 10 to 11; both must be reported, while b at 20
    // must not.
    f.latencyMs.set("c", 30);
    f.latencyMs.set("a", 11);
    reader.read(controller);
    // This second read finds nothing new, and must not wipe what the first one noted.
    const DesktopState second = reader.read(controller);
    std::optional<QList<QString>> changes = reader.takeLatencyChanges();
    ASSERT_TRUE(changes);
    // Sorted because the order of the reported ids is not part of what is tested.
    std::sort(changes->begin(), changes->end());
    EXPECT_EQ(*changes, (QList<QString>{QStringLiteral("a"), QStringLiteral("c")}))
        << "kept across reads until taken";
    same(second, readState(controller));
    // Equal data pointers mean both states share one list buffer. The first state is still alive,
    // so its address cannot have been reused by a new list.
    EXPECT_EQ(second.visibleRows.constData(), first.visibleRows.constData())
        << "the same records are the same rows";

    f.latencyMs.erase("b");
    same(reader.read(controller), readState(controller));
    EXPECT_FALSE(reader.takeLatencyChanges()) << "one was dropped: any may have changed";

    // Rows keep the catalogue's order: c stays ahead of a although it is slower, 30 ms against 11.
    serve({"c", "a"});
    const DesktopState reranked = reader.read(controller);
    same(reranked, readState(controller));
    EXPECT_EQ(reranked.visibleRows.value(0).id, QStringLiteral("c"));
}

}  // namespace
}  // namespace vamu::desktop
