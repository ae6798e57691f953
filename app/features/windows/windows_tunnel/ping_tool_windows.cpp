#include <QRegularExpression>

#include "app/features/windows/windows_tunnel/ping_tool.h"

namespace vamu::tunnel {

QString pingProgram() {
    return qEnvironmentVariable("SystemRoot") + QStringLiteral("\\System32\\PING.EXE");
}

QStringList pingArguments(const QString& dottedAddress) {
    return {QStringLiteral("-4"), QStringLiteral("-n"),   QStringLiteral("1"),
            QStringLiteral("-w"), QStringLiteral("1200"), dottedAddress};
}

std::optional<int> pingMilliseconds(const QByteArray& output) {
    // "Reply from 203.0.113.5: bytes=32 time=14ms TTL=55", or "time<1ms" for a fast one.
    static const QRegularExpression reply(QStringLiteral(R"([=<]\s*(\d+)\s*ms\s+TTL=)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = reply.match(QString::fromLocal8Bit(output));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int ms = m.captured(1).toInt(&ok);
    return ok ? std::max(ms, 1) : std::optional<int>();
}

}  // namespace vamu::tunnel
