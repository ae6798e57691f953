// The confirmation dialog every part of the window asks through, and the App updates controls.

#include "app/features/windows/windows_desktop/desktop_layout.h"
#include "app/features/windows/windows_desktop/desktop_texts.h"
#include "app/features/windows/windows_desktop/settings_rules.h"
#include "app/features/windows/windows_tunnel/service/image_type.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"

namespace vamu::desktop {

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// when references to a caller's strings could be gone. Only one question is open at a time: a new
// one first answers the previous one with no.
async::Task<bool> DesktopLayout::confirm(QString title, QString text,
                                         std::optional<QByteArray> image) {
    if (!tunnel_.fields().mounted) {
        co_return false;
    }
    answerConfirmation(false);
    const QString picture = image ? tunnel::imageDataUrl(*image) : QString();
    const bool my = tunnel_.burmese();
    async::Completer<bool> answer;
    // This copy is the one answerConfirmation() completes, while the coroutine waits on the local
    // one. It is stored before the signal, so a handler that answers at once finds it.
    openConfirmation_ = answer;
    confirmation_ = {{"open", true},
                     {"title", title},
                     {"text", text},
                     {"image", picture},
                     {"back", desktop::text(Text::Back, my)},
                     {"confirm", desktop::text(Text::Confirm, my)}};
    emit confirmationChanged();
    co_return co_await answer.wait();
}

void DesktopLayout::answerConfirmation(bool confirmed) {
    if (!openConfirmation_) {
        return;
    }
    // The question is taken out and closed before it is completed, because completing it can
    // resume the asker, which may open another. A second answer then finds nothing open and
    // returns.
    async::Completer<bool> answer = *openConfirmation_;
    openConfirmation_.reset();
    confirmation_ = {{"open", false}};
    emit confirmationChanged();
    // A yes counts only while the window is still mounted.
    answer.complete(confirmed && tunnel_.fields().mounted);
}

void DesktopLayout::checkForUpdates() {
    if (updates_ && updateCheckEnabled(current())) {
        async::spawn(updates_->checkWindowsUpdate(true));
    }
}

void DesktopLayout::updateAction() {
    if (!updates_ || !updates_->release || !updateButton(current()).enabled) {
        return;
    }
    // One button serves two steps: without an installer file it downloads the release, and with
    // one it starts the upgrade.
    if (updates_->installerFile) {
        async::spawn(updates_->upgradeWindows(*updates_->release));
    } else {
        async::spawn(updates_->downloadWindowsUpdate(*updates_->release));
    }
}

}  // namespace vamu::desktop
