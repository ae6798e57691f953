#pragma once
// The one way the client reads JSON that came from outside (service answers, its own files):
// nesting is bounded before anything is built, so a hostile answer cannot make the recursive
// copies, dumps and conversions further on run out of stack.

#include <QByteArrayView>
#include <nlohmann/json.hpp>

namespace vamu::json {

// Far deeper than any answer or file of the client nests (a catalogue record is four levels).
inline constexpr int kMaxDepth = 64;

// The deepest nesting of arrays and objects in `text`, counted outside strings, stopping as
// soon as it passes `limit` (returns limit + 1 then). Linear in the length of `text`.
int nestingDepth(QByteArrayView text, int limit);

// `text` parsed; malformed JSON, malformed UTF-8 or nesting deeper than `maxDepth` is a
// FormatError.
nlohmann::ordered_json readJson(QByteArrayView text, int maxDepth = kMaxDepth);

}  // namespace vamu::json
