/*
 * Turns a state snapshot into the values the Servers page binds to. A row is built in two halves,
 * a face from the server alone and a look from the state, which rowEntry flattens into one map.
 * RowInputs records what the look depends on, so the model can tell when a look may be kept.
 */
#include "app/features/windows/windows_desktop/servers_page.h"

#include "app/core/utils/country_flag.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/page_values.h"
#include "app/features/windows/windows_desktop/settings_rules.h"

namespace vamu::desktop {

QVariantMap serversPage(const DesktopState& s, const QString& search, qsizetype shown) {
    const bool my = s.burmese;
    // The header counts the rows before the search, while "count" is what the search leaves. With
    // 12 rows and none shown, "noMatch" is true; with no rows at all it stays false.
    return {{"header", text(Text::ServersCount, my) + QString::number(s.visibleRows.size())},
            {"search", search},
            {"noMatch", !s.visibleRows.isEmpty() && shown == 0},
            {"bestEnabled", bestServerEnabled(s)},
            {"refreshEnabled", refreshLatencyEnabled(s)},
            {"caption", text(s.measuring ? Text::Testing : Text::LastDirectMs, my)},
            {"count", static_cast<int>(shown)}};
}

RowFace rowFace(const ServerRow& row) {
    return rowFace(row, flags::windowsFlag(row.country));
}

RowFace rowFace(const ServerRow& row, const flags::WindowsFlag& flag) {
    return {row.id, row.name, flagSource(flag), flag.label};
}

// Has to cover whatever rowLook reads from the state. A new dependency there without a field here
// would leave rows showing old values.
RowInputs rowInputs(const DesktopState& s, const ServerRow& row) {
    const auto ms = s.latencyMs.constFind(row.id);
    return {ms == s.latencyMs.constEnd() ? std::nullopt : std::optional<int>(*ms), s.loadingServers,
            s.serverId == row.id, s.trayState == QStringLiteral("online"), s.busy};
}

RowLook rowLook(const DesktopState& s, const ServerRow& row) {
    const auto ms = s.latencyMs.constFind(row.id);
    // While servers load, a known latency is treated as missing, so the colour is "latency0" and
    // agrees with the "—" that rowLatencyText gives.
    const std::optional<int> latency =
        ms == s.latencyMs.constEnd() || s.loadingServers ? std::nullopt : std::optional<int>(*ms);
    return {s.serverId == row.id, rowConnected(s, row), serverRowsEnabled(s),
            rowLatencyText(s, row), latencyColorName(latency)};
}

ServerRowView serverRowView(const DesktopState& s, const ServerRow& row) {
    return {rowFace(row), rowLook(s, row)};
}

// The keys are the names the QML delegate reads, so renaming one means changing the delegate as
// well.
QVariantMap rowEntry(const ServerRowView& row) {
    return {{"id", row.face.id},
            {"name", row.face.name},
            {"flag", row.face.flag},
            {"flagLabel", row.face.flagLabel},
            {"selected", row.look.selected},
            {"connected", row.look.connected},
            {"latency", row.look.latency},
            {"latencyColor", row.look.latencyColor},
            {"enabled", row.look.enabled}};
}

}  // namespace vamu::desktop
