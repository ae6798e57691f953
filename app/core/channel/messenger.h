#pragma once
// Named message channels between the host and the app library, which live in one process and on
// one event loop. Every delivery and every reply is posted to the loop, so a sender never runs
// the receiver's code inside its own call.

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vamu::channel {

class Messenger {
public:
    using ReplyFn = std::function<void(QByteArray reply)>;
    using Handler = std::function<void(const QByteArray& message, ReplyFn reply)>;

    virtual ~Messenger() = default;
    // Delivers `message` to the other side's handler of `channel`. `onReply`, when given, gets
    // exactly one reply; an empty one when the other side has no handler.
    virtual void send(const std::string& channel, QByteArray message, ReplyFn onReply) = 0;
    // Installs (or, with an empty handler, removes) this side's handler of `channel`.
    virtual void setHandler(const std::string& channel, Handler handler) = 0;
};

// The two ends of an in-process messenger.
class LocalMessengerPair {
public:
    LocalMessengerPair();
    ~LocalMessengerPair();
    Messenger& host();
    Messenger& app();

private:
    class End;
    std::shared_ptr<End> host_;
    std::shared_ptr<End> app_;
};

}  // namespace vamu::channel
