#pragma once
// The search field of the Servers page: which rows answer what the user typed.

#include <QList>
#include <QString>

#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop {

// Every word of the query is found in the row's name, its protocol, its country label, or the
// English or Burmese name of the country that label stands for. Case, accents as typed and
// separators (spaces, dots, dashes, brackets) do not count; an empty query matches every row.
bool matchesSearch(const ServerRow& row, const QString& query);

// The rows that match, in their order.
QList<ServerRow> searchRows(const QList<ServerRow>& rows, const QString& query);

}  // namespace vamu::desktop
