/*
 * Selects PING.EXE under the Windows directory, together with the switches and the reply reader
 * for its dialect.
 */
#include "app/features/windows/windows_tunnel/ping_tool.h"

namespace vamu::tunnel {

QString pingProgram() {
    return qEnvironmentVariable("SystemRoot") + QStringLiteral("\\System32\\PING.EXE");
}

QStringList pingArguments(const QString& dottedAddress) {
    // Here -n is the echo count and -w takes milliseconds; iputils uses -n for numeric output and
    // takes its limit in seconds.
    return {QStringLiteral("-4"), QStringLiteral("-n"),   QStringLiteral("1"),
            QStringLiteral("-w"), QStringLiteral("1200"), dottedAddress};
}

std::optional<int> pingMilliseconds(const QByteArray& output) {
    return windowsPingMilliseconds(output);
}

}  // namespace vamu::tunnel
