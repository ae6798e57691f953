#pragma once
// The standard method codec of the host channel, the same bytes on both sides. A value is a
// type byte followed by its payload, sizes as a compact length (one byte below 254, else 254 and
// a 16-bit or 255 and a 32-bit little-endian count), maps as size then key and value pairs.
// A call is the method name (a text value) followed by the argument; a reply envelope is 0 and
// the result, or 1 and the error code, message and details. An empty reply means "not
// implemented".

#include <QByteArray>
#include <string>
#include <variant>

#include "app/core/channel/value.h"

namespace vamu::channel {

struct MethodCall {
    std::string method;
    Value argument;
};

struct Success {
    Value value;
};
struct ErrorReply {
    std::string code;
    std::string message;
};
struct NotImplemented {};
using Reply = std::variant<Success, ErrorReply, NotImplemented>;

QByteArray encodeValue(const Value& value);
// FormatError on malformed or trailing bytes, or a type this channel does not carry.
Value decodeValue(const QByteArray& bytes);

QByteArray encodeCall(const MethodCall& call);
MethodCall decodeCall(const QByteArray& bytes);

QByteArray encodeReply(const Reply& reply);
Reply decodeReply(const QByteArray& bytes);

}  // namespace vamu::channel
