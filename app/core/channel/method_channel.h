#pragma once
// A method channel over a messenger: calls with one argument, answered by a success value, an
// error (code and message) or not-implemented.

#include <functional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/channel/codec.h"
#include "app/core/channel/messenger.h"
#include "app/core/errors/failure.h"

namespace vamu::channel {

// The other side answered with an error reply.
class ChannelError : public Failure {
public:
    ChannelError(std::string code, const std::string& message)
        : Failure(message), code_(std::move(code)) {}
    std::string_view kind() const noexcept override { return "ChannelError"; }
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// The other side has no handler for the channel, or none for the method.
class NotImplementedError : public Failure {
public:
    explicit NotImplementedError(const std::string& method)
        : Failure("not implemented: " + method) {}
    std::string_view kind() const noexcept override { return "NotImplemented"; }
};

class MethodChannel {
public:
    using CallHandler = std::function<Reply(const MethodCall&)>;

    MethodChannel(Messenger& messenger, std::string name)
        : messenger_(messenger), name_(std::move(name)) {}
    ~MethodChannel();

    const std::string& name() const { return name_; }

    // Calls `method` and waits for its reply: the success value, or ChannelError,
    // NotImplementedError, or FormatError for a reply that cannot be decoded.
    async::Task<Value> invoke(std::string method, Value argument = {});
    // Calls `method` without waiting for, or looking at, the reply.
    void notify(std::string method, Value argument = {});

    // Answers the other side's calls; every call gets exactly the reply the handler returns.
    // Undecodable calls are answered not-implemented. An empty handler removes it.
    void setCallHandler(CallHandler handler);

    // Ends this side's use of the messenger, which may go away from now on: the handler is
    // removed, later calls fail with ChannelError "closed" at once and notifications are dropped.
    // Replies to calls made before still arrive.
    void close();

private:
    Messenger& messenger_;
    std::string name_;
    bool handlerInstalled_ = false;
    bool closed_ = false;
};

}  // namespace vamu::channel
