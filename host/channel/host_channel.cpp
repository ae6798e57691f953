/*
 * Routes incoming calls through a name table to the registered methods, and sends the host's own
 * notifications until the channel is closed.
 */
#include "host/channel/host_channel.h"

namespace vamu::host {

HostChannel::HostChannel(channel::Messenger& messenger, HostState& state)
    : channel_(messenger, kChannelName), state_(state) {
    // The handler captures this, so close() has to remove it before the object goes.
    channel_.setCallHandler([this](const channel::MethodCall& call) { return handle(call); });
}

HostChannel::~HostChannel() { close(); }

// Adding a name again replaces its earlier method.
void HostChannel::add(std::string name, Method method) { methods_[std::move(name)] = std::move(method); }

channel::Reply HostChannel::handle(const channel::MethodCall& call) const {
    auto it = methods_.find(call.method);
    if (it == methods_.end()) {
        return channel::NotImplemented{};
    }
    return it->second(call.argument);
}

void HostChannel::send(const std::string& method) {
    if (open_) {
        channel_.notify(method, channel::Value());
    }
}

// The flag lets the destructor call this again after "exit" without effect.
void HostChannel::close() {
    if (open_) {
        open_ = false;
        channel_.setCallHandler({});
    }
}

channel::Reply badArgument(const std::string& method, const char* expected) {
    return channel::ErrorReply{"bad_argument", method + " expects " + expected};
}

}  // namespace vamu::host
