/*
 * Carries method calls over one named messenger channel. invoke encodes a call, waits for the
 * reply bytes and turns them into a value or an exception, while an installed handler does the
 * reverse for incoming calls. close sets closed_, which the other operations check before they
 * touch the messenger.
 */
#include "app/core/channel/method_channel.h"

#include "app/core/async/completer.h"

namespace vamu::channel {

MethodChannel::~MethodChannel() {
    // After close the messenger may be gone, so it must not be touched here.
    if (handlerInstalled_ && !closed_) {
        messenger_.setHandler(name_, {});
    }
}

void MethodChannel::close() {
    if (closed_) {
        return;
    }
    if (handlerInstalled_) {
        messenger_.setHandler(name_, {});
        handlerInstalled_ = false;
    }
    closed_ = true;
}

async::Task<Value> MethodChannel::invoke(std::string method, Value argument) {
    if (closed_) {
        throw ChannelError("closed", "the channel is closed: " + method);
    }
    async::Completer<QByteArray> reply;
    // The method name is copied, not moved, because NotImplementedError below still needs it.
    messenger_.send(name_, encodeCall(MethodCall{method, std::move(argument)}),
                    [reply](QByteArray bytes) mutable { reply.complete(std::move(bytes)); });
    const Reply decoded = decodeReply(co_await reply.wait());
    if (auto* success = std::get_if<Success>(&decoded)) {
        co_return success->value;
    }
    if (auto* error = std::get_if<ErrorReply>(&decoded)) {
        throw ChannelError(error->code, error->message);
    }
    throw NotImplementedError(method);
}

void MethodChannel::notify(std::string method, Value argument) {
    if (closed_) {
        return;
    }
    // The empty reply function tells the messenger that nobody waits for an answer.
    messenger_.send(name_, encodeCall(MethodCall{std::move(method), std::move(argument)}), {});
}

void MethodChannel::setCallHandler(CallHandler handler) {
    if (closed_) {
        return;
    }
    if (!handler) {
        messenger_.setHandler(name_, {});
        handlerInstalled_ = false;
        return;
    }
    handlerInstalled_ = true;
    messenger_.setHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, Messenger::ReplyFn reply) {
            Reply answer = NotImplemented{};
            try {
                answer = handler(decodeCall(message));
            } catch (const FormatError&) {
                answer = NotImplemented{};
            }
            reply(encodeReply(answer));
        });
}

}  // namespace vamu::channel
