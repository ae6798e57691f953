#include "app/core/utils/row_list_model.h"

namespace vamu {

namespace {
constexpr int kRowRole = Qt::UserRole + 1;

bool sameIds(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].toMap().value(QStringLiteral("id")) != b[i].toMap().value(QStringLiteral("id"))) {
            return false;
        }
    }
    return true;
}
}  // namespace

void RowListModel::setRows(const QVariantList& rows) {
    if (!sameIds(rows_, rows)) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows_[i] != rows[i]) {
            rows_[i] = rows[i];
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {kRowRole});
        }
    }
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (role != kRowRole || !index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    return rows_[index.row()];
}

// Not "modelData": a role of that name is read once when the delegate is made and never again,
// so a row changed in place would keep showing its old values.
QHash<int, QByteArray> RowListModel::roleNames() const {
    return {{kRowRole, "entry"}};
}

}  // namespace vamu
