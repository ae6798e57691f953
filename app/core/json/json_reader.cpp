/*
 * Parses JSON in two passes: a flat scan measures the nesting, and only text within the limit
 * reaches the recursive data structures of the parser. Both kinds of refusal leave readJson as
 * FormatError, so callers need not know the JSON library's own exceptions.
 */
#include "app/core/json/json_reader.h"

#include "app/core/errors/failure.h"

namespace vamu::json {

int nestingDepth(QByteArrayView text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) {
                        // With a limit of 64, a text of 60000 opening brackets is given up at the
                        // 65th and returns 65.
                        return limit + 1;
                    }
                }
                break;
            case ']':
            case '}':
                // A stray closer can take the count below zero and hide later nesting, but such
                // text is malformed, and the parser stops at that closer.
                --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

nlohmann::ordered_json readJson(QByteArrayView text, int maxDepth) {
    if (nestingDepth(text, maxDepth) > maxDepth) {
        throw FormatError("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    try {
        // The parser rejects malformed UTF-8 as well as malformed JSON.
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw FormatError(e.what());
    }
}

}  // namespace vamu::json
