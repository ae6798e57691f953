#include <QFile>
#include <QRegularExpression>
#include <cmath>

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
    // iputils: one echo over IPv4, waiting at most 1.2 s for the reply; numeric output.
    return {QStringLiteral("-4"), QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-W"), QStringLiteral("1.2"), dottedAddress};
}

std::optional<int> pingMilliseconds(const QByteArray& output) {
    // "64 bytes from 203.0.113.5: icmp_seq=1 ttl=55 time=14.2 ms"
    static const QRegularExpression reply(
        QStringLiteral(R"(\bttl=\d+\s+time[=<]\s*(\d+(?:\.\d+)?)\s*ms\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = reply.match(QString::fromLocal8Bit(output));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double ms = m.captured(1).toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(ms));
}

}  // namespace vamu::tunnel
