// libFuzzer target: the host channel's codec in both directions. Bytes that decode as a value,
// a call or a reply encode back to bytes that decode to the same thing; everything else is a
// FormatError.
// fuzz-source: app/core/channel/codec.cpp
// fuzz-source: app/core/channel/value.cpp
// fuzz-libs: Qt6Core
// fuzz-seeds: fuzz/seeds/channel_codec

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/channel/codec.h"
#include "app/core/errors/failure.h"

using namespace vamu::channel;

namespace {
bool sameReply(const Reply& a, const Reply& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (auto* s = std::get_if<Success>(&a)) {
        return s->value == std::get<Success>(b).value;
    }
    if (auto* e = std::get_if<ErrorReply>(&a)) {
        const auto& f = std::get<ErrorReply>(b);
        return e->code == f.code && e->message == f.message;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks what the rest is read as.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    try {
        switch (data[0] % 3) {
            case 0: {
                const Value v = decodeValue(bytes);
                if (!(decodeValue(encodeValue(v)) == v)) {
                    std::abort();
                }
                break;
            }
            case 1: {
                const MethodCall call = decodeCall(bytes);
                const MethodCall again = decodeCall(encodeCall(call));
                if (again.method != call.method || !(again.argument == call.argument)) {
                    std::abort();
                }
                break;
            }
            default: {
                const Reply reply = decodeReply(bytes);
                if (!sameReply(decodeReply(encodeReply(reply)), reply)) {
                    std::abort();
                }
                break;
            }
        }
    } catch (const vamu::FormatError&) {
    }
    return 0;
}
