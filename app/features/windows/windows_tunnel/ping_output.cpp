/*
 * Extracts a round-trip time from what a ping tool prints, with one pattern per dialect and a
 * shared conversion. Both patterns want the time next to a TTL, so time-out lines and the closing
 * statistics yield none.
 */
#include <QRegularExpression>
#include <algorithm>

#include "app/features/windows/windows_tunnel/ping_tool.h"

namespace vamu::tunnel {

namespace {
std::optional<int> firstTime(const QRegularExpression& pattern, const QByteArray& output) {
    // The tool writes in the system's code page; the pattern needs only ASCII.
    const auto m = pattern.match(QString::fromLocal8Bit(output));
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double ms = m.captured(1).toDouble(&ok);
    // The bound keeps the cast to int in range. The cast drops fractions, so 14.2 gives 14, and
    // 0.4 becomes 0 and is then raised to 1.
    if (!ok || ms > 1e6) {
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(ms));
}
}  // namespace

std::optional<int> windowsPingMilliseconds(const QByteArray& output) {
    // The pattern starts at the sign, not at the word before it, because PING.EXE prints that word
    // in the system's language.
    static const QRegularExpression reply(QStringLiteral(R"([=<]\s*(\d+)\s*ms\s+TTL=)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return firstTime(reply, output);
}

std::optional<int> iputilsPingMilliseconds(const QByteArray& output) {
    static const QRegularExpression reply(
        QStringLiteral(R"(\bttl=\d+\s+time[=<]\s*(\d+(?:\.\d+)?)\s*ms\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return firstTime(reply, output);
}

}  // namespace vamu::tunnel
