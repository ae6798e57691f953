#include "app/core/json/json_read_aside.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <memory>

#include "app/core/async/completer.h"

namespace vamu::json {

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
