#pragma once
// A list of rows (maps with an "id") for QML lists. A new list with the same ids in the same
// order only updates the rows that changed, so a list on screen keeps its delegates and its
// scroll position while latencies come in; any other change resets it. Delegates read a row as
// `entry`.

#include <QAbstractListModel>
#include <QVariantList>

namespace vamu {

class RowListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QVariantList& rows);
    const QVariantList& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariantList rows_;
};

}  // namespace vamu
