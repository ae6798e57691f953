/*
 * Turns values, calls and replies into bytes and back. Writing goes through put, which visits the
 * value's variant and calls itself for the values of a map. Reading goes through a Reader, a
 * cursor that throws FormatError at the first byte that does not fit. The decode functions read
 * the parts in the order the encoders wrote them and then call expectEnd; only the empty reply
 * returns before a Reader is made.
 */
#include "app/core/channel/codec.h"

#include <cstring>

#include "app/core/errors/failure.h"

namespace vamu::channel {

namespace {

// These numbers are written to the channel, so both sides must agree on them. Reader::value
// refuses a type byte outside this list.
enum Type : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kString = 7,
    kMap = 13,
};

// Deeper nesting than any real message has; it bounds the recursion on hostile bytes.
constexpr int kMaxDepth = 32;

// 254 and 255 are taken as markers, so a size of 254 no longer fits the one-byte form: it becomes
// 254 254 0. A size of 65536 becomes 255 0 0 1 0.
void putSize(QByteArray& out, std::uint32_t size) {
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(254));
        out.append(static_cast<char>(size & 0xff));
        out.append(static_cast<char>(size >> 8));
    } else {
        out.append(static_cast<char>(255));
        for (int i = 0; i < 4; ++i) {
            out.append(static_cast<char>((size >> (8 * i)) & 0xff));
        }
    }
}

// The size counts bytes, not characters, so a two-byte UTF-8 letter adds 2.
void putText(QByteArray& out, const std::string& s) {
    out.append(static_cast<char>(kString));
    putSize(out, static_cast<std::uint32_t>(s.size()));
    out.append(s.data(), static_cast<qsizetype>(s.size()));
}

void put(QByteArray& out, const Value& value) {
    struct Visitor {
        QByteArray& out;
        void operator()(std::monostate) const { out.append(static_cast<char>(kNull)); }
        void operator()(bool b) const { out.append(static_cast<char>(b ? kTrue : kFalse)); }
        void operator()(std::int32_t i) const {
            out.append(static_cast<char>(kInt32));
            // Shifting is done on the unsigned form, so -2 becomes 0xfffffffe and goes out as fe
            // ff ff ff.
            const auto u = static_cast<std::uint32_t>(i);
            for (int k = 0; k < 4; ++k) {
                out.append(static_cast<char>((u >> (8 * k)) & 0xff));
            }
        }
        void operator()(const std::string& s) const { putText(out, s); }
        void operator()(const Map& m) const {
            out.append(static_cast<char>(kMap));
            putSize(out, static_cast<std::uint32_t>(m.size()));
            // Map is ordered by key, so equal maps give equal bytes.
            for (const auto& [k, v] : m) {
                putText(out, k);
                put(out, v);
            }
        }
    };
    std::visit(Visitor{out}, value.storage());
}

// Holds a reference to the bytes, which must outlive it. Every read checks through need before it
// moves pos_, so the cursor cannot pass the end.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ == bytes_.size(); }

    std::uint8_t byte() {
        need(1);
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }

    std::uint32_t size() {
        const std::uint8_t first = byte();
        if (first < 254) {
            return first;
        }
        const int width = first == 254 ? 2 : 4;
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        }
        return value;
    }

    std::string text() {
        const std::uint32_t n = size();
        need(n);
        // need has already run, so the copy stays inside the buffer.
        std::string s(bytes_.constData() + pos_, n);
        pos_ += n;
        return s;
    }

    Value value(int depth = 0) {
        // The outermost value has depth 0 and each map adds 1. A null inside 32 maps is at depth
        // 32 and passes; inside 33 maps it throws.
        if (depth > kMaxDepth) {
            throw FormatError("channel value nested too deeply");
        }
        switch (byte()) {
            case kNull:
                return Value();
            case kTrue:
                return Value(true);
            case kFalse:
                return Value(false);
            case kInt32: {
                std::uint32_t u = 0;
                for (int i = 0; i < 4; ++i) {
                    u |= static_cast<std::uint32_t>(byte()) << (8 * i);
                }
                return Value(static_cast<std::int32_t>(u));
            }
            case kString:
                return Value(text());
            case kMap: {
                const std::uint32_t n = size();
                Map map;
                // Nothing is reserved from n, so a false huge count costs no memory: the loop runs
                // out of bytes and need throws.
                for (std::uint32_t i = 0; i < n; ++i) {
                    if (byte() != kString) {
                        throw FormatError("channel map key is not text");
                    }
                    std::string key = text();
                    // When a key comes twice, the later pair wins. The key is read in its own
                    // statement because the order in which arguments are evaluated is not fixed.
                    map.insert_or_assign(std::move(key), value(depth + 1));
                }
                return Value(std::move(map));
            }
            default:
                throw FormatError("channel value of an unsupported type");
        }
    }

private:
    void need(qsizetype n) {
        // With 1 byte left and n = 5 this throws before anything is read.
        if (n > bytes_.size() - pos_) {
            throw FormatError("channel message truncated");
        }
    }
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

void expectEnd(const Reader& r) {
    if (!r.atEnd()) {
        throw FormatError("channel message has trailing bytes");
    }
}

}  // namespace

QByteArray encodeValue(const Value& value) {
    QByteArray out;
    put(out, value);
    return out;
}

Value decodeValue(const QByteArray& bytes) {
    Reader r(bytes);
    Value v = r.value();
    expectEnd(r);
    return v;
}

QByteArray encodeCall(const MethodCall& call) {
    QByteArray out;
    putText(out, call.method);
    put(out, call.argument);
    return out;
}

MethodCall decodeCall(const QByteArray& bytes) {
    Reader r(bytes);
    Value name = r.value();
    // The name is decoded like any other value, so its type has to be checked before asText is
    // dereferenced below.
    if (!name.isText()) {
        throw FormatError("method name is not text");
    }
    Value argument = r.value();
    expectEnd(r);
    return MethodCall{*name.asText(), std::move(argument)};
}

QByteArray encodeReply(const Reply& reply) {
    QByteArray out;
    if (auto* s = std::get_if<Success>(&reply)) {
        out.append('\0');
        put(out, s->value);
    } else if (auto* e = std::get_if<ErrorReply>(&reply)) {
        out.append('\1');
        putText(out, e->code);
        putText(out, e->message);
        // Null stands in the place of the details, which decodeReply reads as a third value.
        put(out, Value());
    }
    // NotImplemented matches neither branch, so the result stays empty, the form decodeReply turns
    // back into NotImplemented.
    return out;
}

Reply decodeReply(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return NotImplemented{};
    }
    Reader r(bytes);
    const std::uint8_t envelope = r.byte();
    if (envelope == 0) {
        Value v = r.value();
        expectEnd(r);
        return Success{std::move(v)};
    }
    if (envelope != 1) {
        throw FormatError("unknown reply envelope");
    }
    Value code = r.value();
    Value message = r.value();
    // It must still be read, or expectEnd would take its bytes for trailing ones.
    r.value();  // details: always null on this channel, ignored
    expectEnd(r);
    // A null message is accepted and becomes an empty string, but the code must be text.
    if (!code.isText() || !(message.isText() || message.isNull())) {
        throw FormatError("malformed error reply");
    }
    return ErrorReply{*code.asText(), message.isText() ? *message.asText() : std::string()};
}

}  // namespace vamu::channel
