/*
 * Turns logind's PrepareForSleep signal into a call of the stored callback. The constructor
 * subscribes the slot, Qt delivers each signal to it, and only the one sent after waking reaches
 * the callback.
 */
#include "host/facilities/linux/resume_watch_linux.h"

#include <QDBusConnection>

namespace vamu::host {

ResumeWatch::ResumeWatch(std::function<void()> resumed) : resumed_(std::move(resumed)) {
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

void ResumeWatch::prepareForSleep(bool sleeping) {
    // logind sends true before sleep and false after waking.
    if (!sleeping && resumed_) {
        resumed_();
    }
}

}  // namespace vamu::host
