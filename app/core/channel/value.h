#pragma once
// The values that cross the host channel: null, bool, 32-bit integer, UTF-8 text, and maps from
// text to value. Nothing else can be expressed, so nothing else can be sent.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace vamu::channel {

class Value;
using Map = std::map<std::string, Value>;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::string, Map>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Map m) : v_(std::move(m)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInt() const { return std::holds_alternative<std::int32_t>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isMap() const { return std::holds_alternative<Map>(v_); }

    // Typed reads that answer nothing for a value of another kind.
    std::optional<bool> asBool() const;
    std::optional<std::int32_t> asInt() const;
    const std::string* asText() const { return std::get_if<std::string>(&v_); }
    const Map* asMap() const { return std::get_if<Map>(&v_); }

    const Storage& storage() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

// A readable form for tests and diagnostics, e.g. {"a": 1, "b": "x"}.
std::string describe(const Value& value);

}  // namespace vamu::channel
