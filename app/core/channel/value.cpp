/*
 * Implements the typed reads that return a copy, and the readable form of a value, which follows
 * nested maps by recursion.
 */
#include "app/core/channel/value.h"

namespace vamu::channel {

std::optional<bool> Value::asBool() const {
    // Only the exact kind matches: an integer 1 does not read as true.
    if (auto* b = std::get_if<bool>(&v_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::int32_t> Value::asInt() const {
    if (auto* i = std::get_if<std::int32_t>(&v_)) {
        return *i;
    }
    return std::nullopt;
}

std::string describe(const Value& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const Map& m) const {
            std::string out = "{";
            for (const auto& [k, v] : m) {
                // The text starts as "{" with length 1, so anything longer means a pair is already
                // there and a comma is due.
                if (out.size() > 1) {
                    out += ", ";
                }
                out += "\"" + k + "\": " + describe(v);
            }
            return out + "}";
        }
    };
    return std::visit(Visitor{}, value.storage());
}

}  // namespace vamu::channel
