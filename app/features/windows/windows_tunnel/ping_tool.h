#pragma once
// The system's ping tool: where it is, how it is asked for one IPv4 echo with a 1200 ms reply
// limit, and how its answer is read. The platform files pick the tool and its dialect; both
// readers are plain functions so each can be checked anywhere.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vamu::tunnel {

QString pingProgram();
QStringList pingArguments(const QString& dottedAddress);
// The reply time in whole milliseconds (at least 1), or none when no reply is in the output.
std::optional<int> pingMilliseconds(const QByteArray& output);

// PING.EXE: "Reply from 203.0.113.5: bytes=32 time=14ms TTL=55" ("time<1ms" for a fast one).
std::optional<int> windowsPingMilliseconds(const QByteArray& output);
// iputils ping: "64 bytes from 203.0.113.5: icmp_seq=1 ttl=55 time=14.2 ms".
std::optional<int> iputilsPingMilliseconds(const QByteArray& output);

}  // namespace vamu::tunnel
