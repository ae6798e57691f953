/*
 * Keeps the server rows a QML list shows and works out the smallest update for a new state. Each
 * call of show either resets the model, when the ids or their order differ, or refreshes rows in
 * place and announces one changed range. The last source list, the built rows, the id index and
 * the page-wide inputs are kept together between calls, and the next comparison relies on all
 * four.
 */
#include "app/features/windows/windows_desktop/server_row_model.h"

#include <algorithm>

namespace vamu::desktop {

namespace {
constexpr int kRowRole = Qt::UserRole + 1;
}  // namespace

// The same list object (the state reader hands the catalogue's rows on unchanged) or one with
// the same ids in the same order.
bool ServerRowModel::sameRows(const QList<ServerRow>& rows) const {
    if (rows.size() != rows_.size()) {
        return false;
    }
    // Equal addresses mean equal contents here: source_ shares the block, so it can neither be
    // freed and reused nor written to without a detach.
    if (rows.constData() == source_.constData()) {
        return true;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id != rows_[i].view.face.id) {
            return false;
        }
    }
    return true;
}

void ServerRowModel::reset(const DesktopState& s, const QList<ServerRow>& rows) {
    beginResetModel();
    source_ = rows;
    rows_.clear();
    rows_.reserve(rows.size());
    index_.clear();
    index_.reserve(rows.size());
    // Looks each country up once per reset, however many servers share it.
    QHash<QString, flags::WindowsFlag> flags;
    for (const ServerRow& row : rows) {
        auto flag = flags.constFind(row.country);
        if (flag == flags.constEnd()) {
            flag = flags.insert(row.country, flags::windowsFlag(row.country));
        }
        // Runs before the append, so the size is still the place the new row will take.
        index_.insert(row.id, rows_.size());
        rows_.append({{rowFace(row, *flag), rowLook(s, row)}, rowInputs(s, row)});
    }
    endResetModel();
}

bool ServerRowModel::refresh(const DesktopState& s, qsizetype i, bool sameSource) {
    Row& at = rows_[i];
    const ServerRow& row = source_.at(i);  // at: a shared list must not detach
    const RowInputs inputs = rowInputs(s, row);
    // Skipping needs the same source too: another list with the same ids may carry a new name or
    // country, which the inputs do not cover.
    if (sameSource && inputs == at.inputs) {
        return false;
    }
    ServerRowView view =
        sameSource ? ServerRowView{at.view.face, rowLook(s, row)} : serverRowView(s, row);
    // Stored even when the look turns out equal. While servers load, a latency going from 80 to 90
    // changes the inputs, yet the row shows "—" both times.
    at.inputs = inputs;
    if (view == at.view) {
        return false;
    }
    at.view = std::move(view);
    return true;
}

void ServerRowModel::announce(qsizetype first, qsizetype last) {
    // A negative first means no row changed, so no signal goes out.
    if (first >= 0) {
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)), {kRowRole});
    }
}

void ServerRowModel::show(const DesktopState& s, const QList<ServerRow>& rows,
                          const std::optional<QList<QString>>& latencyChanges) {
    const PageInputs page{s.loadingServers, s.serverId, s.trayState == QStringLiteral("online"),
                          s.busy};
    if (!sameRows(rows)) {
        page_ = page;
        reset(s, rows);
        return;
    }
    // Must be compared before the next line makes the two lists share their data; refresh then
    // reads its rows from the new source_.
    const bool sameSource = rows.constData() == source_.constData();
    source_ = rows;
    qsizetype first = -1, last = -1;
    // Widens the range to take in row i. The ids can come in any order: rows 5 and then 2 give 2
    // to 5, and the unchanged rows between are merely read again.
    auto changed = [&](qsizetype i) {
        first = first < 0 ? i : std::min(first, i);
        last = std::max(last, i);
    };
    // The short way holds only while the page-wide inputs are unchanged, since those can alter
    // rows whose latency did not move. Ids not in the list are passed over.
    if (sameSource && latencyChanges && page == page_) {
        for (const QString& id : *latencyChanges) {
            const auto at = index_.constFind(id);
            if (at != index_.constEnd() && refresh(s, *at, true)) {
                changed(*at);
            }
        }
        announce(first, last);
        return;
    }
    page_ = page;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (refresh(s, i, sameSource)) {
            changed(i);
        }
    }
    announce(first, last);
}

QVariantList ServerRowModel::entries() const {
    QVariantList out;
    out.reserve(rows_.size());
    for (const Row& row : rows_) {
        out.append(rowEntry(row.view));
    }
    return out;
}

int ServerRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ServerRowModel::data(const QModelIndex& index, int role) const {
    if (role != kRowRole || !index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    return rowEntry(rows_[index.row()].view);
}

// Not "modelData": a role of that name is read once when the delegate is made and never again,
// so a row changed in place would keep showing its old values.
QHash<int, QByteArray> ServerRowModel::roleNames() const {
    return {{kRowRole, "entry"}};
}

}  // namespace vamu::desktop
