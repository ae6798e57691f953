#include "app/features/windows/windows_tunnel/engine/engine_paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtGlobal>

namespace vamu::tunnel {

namespace {
#ifdef Q_OS_WIN
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif
}  // namespace

QString bundledProgram(const QString& baseName) {
    return QCoreApplication::applicationDirPath() + '/' + baseName + kExecutableSuffix;
}

QString besideEngine(const QString& enginePath, const QString& baseName) {
    return QFileInfo(enginePath).absolutePath() + '/' + baseName + kExecutableSuffix;
}

QString enginePath() {
    return bundledProgram("vamu-core");
}
QString realityBridgePath() {
    return bundledProgram("vamu-xray");
}
QString awgBridgePath() {
    return bundledProgram("vamu-awg");
}

QString curlProgram() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("SystemRoot") + QStringLiteral("\\System32\\curl.exe");
#else
    return QStringLiteral("/usr/bin/curl");
#endif
}

QString nullDevice() {
#ifdef Q_OS_WIN
    return QStringLiteral("NUL");
#else
    return QStringLiteral("/dev/null");
#endif
}

}  // namespace vamu::tunnel
