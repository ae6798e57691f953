/*
 * Joins two in-memory ends, each with its own table of handlers by channel name. send posts a task
 * that looks up the peer's handler and runs it, and the reply function given to that handler posts
 * the answer back.
 */
#include "app/core/channel/messenger.h"

#include "app/core/async/loop.h"

namespace vamu::channel {

class LocalMessengerPair::End : public Messenger, public std::enable_shared_from_this<End> {
public:
    std::weak_ptr<End> peer;
    std::map<std::string, Handler> handlers;

    void send(const std::string& channel, QByteArray message, ReplyFn onReply) override {
        // A weak pointer, so a queued message does not keep the other end alive; if that end is
        // gone, the sender gets an empty reply.
        std::weak_ptr<End> target = peer;
        async::post([target, channel, message = std::move(message), onReply]() {
            auto receiver = target.lock();
            Handler handler;
            if (receiver) {
                auto it = receiver->handlers.find(channel);
                if (it != receiver->handlers.end()) {
                    // Copied out of the table, so a handler may replace or remove itself while it
                    // runs.
                    handler = it->second;
                }
            }
            if (!handler) {
                if (onReply) {
                    onReply(QByteArray());
                }
                return;
            }
            // The reply travels back through the loop as well, and only once.
            auto replied = std::make_shared<bool>(false);
            // Copies of this reply function share one flag, so a second call through any copy is
            // ignored.
            handler(message, [onReply, replied](QByteArray reply) {
                if (*replied) {
                    return;
                }
                *replied = true;
                if (onReply) {
                    async::post([onReply, reply = std::move(reply)] { onReply(reply); });
                }
            });
        });
    }

    void setHandler(const std::string& channel, Handler handler) override {
        if (handler) {
            handlers[channel] = std::move(handler);
        } else {
            handlers.erase(channel);
        }
    }
};

LocalMessengerPair::LocalMessengerPair()
    : host_(std::make_shared<End>()), app_(std::make_shared<End>()) {
    // The links are weak in both directions; shared ones would form a cycle and neither end would
    // be freed.
    host_->peer = app_;
    app_->peer = host_;
}

LocalMessengerPair::~LocalMessengerPair() = default;

Messenger& LocalMessengerPair::host() { return *host_; }
Messenger& LocalMessengerPair::app() { return *app_; }

}  // namespace vamu::channel
