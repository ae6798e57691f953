/*
 * Turns program names into full paths by joining a folder, a base name and the platform's suffix.
 * Nothing here looks at the disk, so a path comes back whether or not the program exists.
 */
#include "app/features/windows/windows_tunnel/engine/engine_paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/core/platform/platform.h"

namespace vamu::tunnel {

namespace {
// `baseName` with the platform's executable suffix.
QString programName(const QString& baseName) {
    return baseName + QString::fromUtf8(platform::executableSuffix());
}
}  // namespace

QString bundledProgram(const QString& baseName) {
    // Qt knows this folder only once a QCoreApplication has been constructed.
    return QCoreApplication::applicationDirPath() + '/' + programName(baseName);
}

QString besideEngine(const QString& enginePath, const QString& baseName) {
    // Drops the engine's file name; a relative engine path is resolved against the current
    // directory.
    return QFileInfo(enginePath).absolutePath() + '/' + programName(baseName);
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
    return QString::fromStdString(platform::curlProgram());
}

QString nullDevice() {
    return QString::fromUtf8(platform::nullDevice());
}

}  // namespace vamu::tunnel
