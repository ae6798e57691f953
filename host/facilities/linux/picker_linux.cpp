/*
 * Shows Qt's file dialog, limited to PNG and JPEG names, and returns the chosen path, or nothing
 * when the user cancels.
 */
#include <QFileDialog>
#include <QWindow>

#include "host/facilities/picker.h"

namespace vamu::host {

std::optional<std::string> pickImage(void*) {
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                      QStringLiteral("PNG / JPEG (*.png *.jpg *.jpeg)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace vamu::host
