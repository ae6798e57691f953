#include "app/core/json/json_reader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <memory>

#include "app/core/async/completer.h"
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
                        return limit + 1;
                    }
                }
                break;
            case ']':
            case '}':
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

async::Task<nlohmann::ordered_json> readJsonAside(QByteArray text, int maxDepth) {
    QCoreApplication* app = QCoreApplication::instance();
    if (text.size() < kReadAsideBytes || !app) {
        co_return readJson(text, maxDepth);
    }
    using Value = std::shared_ptr<nlohmann::ordered_json>;
    async::Completer<Value> done;
    // The worker touches nothing of the loop's: it parses its own copy of the text and hands
    // the outcome back through a queued call, which completes on the loop's thread.
    QThreadPool::globalInstance()->start([text = std::move(text), maxDepth, done, app]() mutable {
        Value value;
        std::exception_ptr error;
        try {
            value = std::make_shared<nlohmann::ordered_json>(readJson(text, maxDepth));
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            app,
            [done = std::move(done), value = std::move(value), error]() mutable {
                if (error) {
                    done.fail(error);
                } else {
                    done.complete(std::move(value));
                }
            },
            Qt::QueuedConnection);
    });
    const Value value = co_await done.wait();
    co_return std::move(*value);
}

}  // namespace vamu::json
