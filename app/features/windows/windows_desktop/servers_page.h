#pragma once
// What the Servers page shows for a state: its header and one row per listed server. Pure
// functions of the snapshot; ServerRowModel keeps the rows on screen and builds a row again
// only when what it shows can have changed.

#include <QString>
#include <QVariantMap>
#include <optional>

#include "app/core/utils/country_flag.h"
#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// The header, the search field's text, the best-server and refresh buttons, the caption; `shown`
// is the number of rows the search leaves.
QVariantMap serversPage(const DesktopState& s, const QString& search, qsizetype shown);

// What a row shows that follows from the server alone.
struct RowFace {
    QString id;
    QString name;
    QString flag;  // the picture's resource path; empty for the globe
    QString flagLabel;
    bool operator==(const RowFace&) const = default;
};
RowFace rowFace(const ServerRow& row);
// The same, with the flag of its country already looked up (a catalogue has a few countries
// and many servers).
RowFace rowFace(const ServerRow& row, const flags::WindowsFlag& flag);

// What a row shows that follows from the state.
struct RowLook {
    bool selected = false;
    bool connected = false;
    bool enabled = true;
    QString latency;
    QString latencyColor;  // the theme entry of its band
    bool operator==(const RowLook&) const = default;
};
RowLook rowLook(const DesktopState& s, const ServerRow& row);

// Everything of the state that rowLook reads for one row: while it is the same, so is the look.
struct RowInputs {
    std::optional<int> latency;
    bool loading = false;
    bool selected = false;
    bool online = false;
    bool busy = false;
    bool operator==(const RowInputs&) const = default;
};
RowInputs rowInputs(const DesktopState& s, const ServerRow& row);

struct ServerRowView {
    RowFace face;
    RowLook look;
    bool operator==(const ServerRowView&) const = default;
};
ServerRowView serverRowView(const DesktopState& s, const ServerRow& row);
// The row as the list's delegate reads it (`entry`).
QVariantMap rowEntry(const ServerRowView& row);

}  // namespace vamu::desktop
