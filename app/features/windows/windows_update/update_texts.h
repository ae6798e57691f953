#pragma once
// Every text of the update check, download and upgrade in English and Burmese, in one table.

#include <QString>

namespace vamu::update {

enum class UpdateText {
    CheckUnavailable,
    UpToDate,
    Downloading,
    DownloadFailed,
    UpgradeTitle,  // followed by the version
    UpgradeQuestion,
    Busy,
    DownloadAgain,
    UpgradeFailed,  // followed by a line feed and the installer's path
    Download,       // the Settings button, followed by a space and the version
    Upgrade,        // the Settings button, followed by a space and the version
};

QString updateText(UpdateText key, bool burmese);

}  // namespace vamu::update
