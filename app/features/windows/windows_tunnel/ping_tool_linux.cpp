#include <QFile>

#include "app/features/windows/windows_tunnel/ping_tool.h"

namespace vamu::tunnel {

QString pingProgram() {
    for (const char* candidate : {"/usr/bin/ping", "/bin/ping"}) {
        if (QFile::exists(QString::fromLatin1(candidate))) {
            return QString::fromLatin1(candidate);
        }
    }
    return QStringLiteral("/usr/bin/ping");
}

QStringList pingArguments(const QString& dottedAddress) {
    // iputils: one echo over IPv4, at most 1.2 s for the reply, numeric output.
    return {QStringLiteral("-4"), QStringLiteral("-n"),  QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-W"), QStringLiteral("1.2"), dottedAddress};
}

std::optional<int> pingMilliseconds(const QByteArray& output) {
    return iputilsPingMilliseconds(output);
}

}  // namespace vamu::tunnel
