#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include "host/facilities/linux/logon_user_linux.h"
#include "host/facilities/startup.h"

namespace vamu::host {

namespace {

// The logon user's autostart folder, also when this copy was elevated through pkexec: the
// entry must start the host at that user's logon, not root's.
QString autostartFile() {
    QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    const uid_t user = logonUser();
    if (::geteuid() == 0 && user != 0) {
        if (const passwd* pw = ::getpwuid(user)) {
            config = QString::fromLocal8Bit(pw->pw_dir) + "/.config";
        }
    }
    return config + "/autostart/vamunet.desktop";
}

void handOver(const QString& path) {
    const uid_t user = logonUser();
    if (::geteuid() == 0 && user != 0) {
        if (const passwd* pw = ::getpwuid(user)) {
            [[maybe_unused]] int ignored = ::chown(path.toLocal8Bit().constData(), user, pw->pw_gid);
        }
    }
}

// A desktop entry's Exec argument in double quotes, with the characters that are special inside
// them escaped, and field codes disarmed.
QString quoteExec(const QString& path) {
    QString out = "\"";
    for (QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        if (c == '%') {
            out += '%';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool setStartAtLogon(bool enabled, const std::string& executablePath) {
    const QString file = autostartFile();
    if (!enabled) {
        return !QFile::exists(file) || QFile::remove(file);
    }
    if (executablePath.empty()) {
        return false;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    handOver(folder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QString entry = "[Desktop Entry]\nType=Application\nName=Vamunet\nExec=" +
                          quoteExec(QString::fromStdString(executablePath)) +
                          " --startup\nX-GNOME-Autostart-enabled=true\n";
    out.write(entry.toUtf8());
    if (!out.commit()) {
        return false;
    }
    handOver(file);
    return true;
}

}  // namespace vamu::host
