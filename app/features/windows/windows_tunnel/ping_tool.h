#pragma once
// The system's ping tool: where it is, how it is asked for one IPv4 echo with a 1200 ms reply
// limit, and how its answer is read. Each platform's tool speaks its own dialect.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vamu::tunnel {

QString pingProgram();
QStringList pingArguments(const QString& dottedAddress);
// The reply time in whole milliseconds (at least 1), or none when no reply is in the output.
std::optional<int> pingMilliseconds(const QByteArray& output);

}  // namespace vamu::tunnel
