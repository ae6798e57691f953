#pragma once
// The Servers page's rows for its QML list. The same rows in the same order keep their
// delegates and the list its scroll position: only rows whose look changed are built again and
// announced (as one range), so a latency result touches one row of a catalogue of any size. A
// different list of rows resets the model. Delegates read a row as `entry`.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariantList>
#include <optional>

#include "app/features/windows/windows_desktop/servers_page.h"

namespace vamu::desktop {

class ServerRowModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Shows `rows` as the state has them. `latencyChanges`: the ids whose latency changed since
    // the last call, when known; while nothing else a row shows changed, only those are looked at.
    void show(const DesktopState& s, const QList<ServerRow>& rows,
              const std::optional<QList<QString>>& latencyChanges = std::nullopt);
    // Every row as its delegate reads it.
    QVariantList entries() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        ServerRowView view;
        RowInputs inputs;
    };
    // What every row's look reads besides its latency.
    struct PageInputs {
        bool loading = false;
        std::optional<QString> serverId;
        bool online = false;
        bool busy = false;
        bool operator==(const PageInputs&) const = default;
    };
    bool sameRows(const QList<ServerRow>& rows) const;
    void reset(const DesktopState& s, const QList<ServerRow>& rows);
    // Builds the row at `i` again if its inputs changed; true when what it shows changed.
    bool refresh(const DesktopState& s, qsizetype i, bool sameSource);
    void announce(qsizetype first, qsizetype last);

    QList<ServerRow> source_;
    QList<Row> rows_;
    QHash<QString, qsizetype> index_;  // a row's place by its id
    PageInputs page_;
};

}  // namespace vamu::desktop
