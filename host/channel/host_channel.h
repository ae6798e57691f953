#pragma once
// The host's end of the channel "com.vamunet/windows_preview": every call from the app library
// is routed by its exact name to one method and gets exactly one reply; names that are not in
// the table get the not-implemented reply. The host's own calls to the app carry null and are
// not waited for.

#include <functional>
#include <map>
#include <string>

#include "app/core/channel/codec.h"
#include "app/core/channel/messenger.h"
#include "app/core/channel/method_channel.h"
#include "host/channel/host_state.h"

namespace vamu::host {

inline constexpr char kChannelName[] = "com.vamunet/windows_preview";

class HostChannel {
public:
    using Method = std::function<channel::Reply(const channel::Value& argument)>;

    HostChannel(channel::Messenger& messenger, HostState& state);
    ~HostChannel();

    // Adds a method to the table (facilities register theirs when the host starts).
    void add(std::string name, Method method);
    // The reply to one call; also what the messenger handler sends back.
    channel::Reply handle(const channel::MethodCall& call) const;

    // "resume", "connect", "disconnect", "quit": null argument, no wait.
    void send(const std::string& method);
    // Removes the handler; calls that arrive afterwards are not handled by the host.
    void close();

    HostState& state() { return state_; }

private:
    channel::MethodChannel channel_;
    HostState& state_;
    std::map<std::string, Method> methods_;
    bool open_ = true;
};

// Replies for arguments of the wrong kind: the host answers them with this error instead of
// guessing what was meant.
channel::Reply badArgument(const std::string& method, const char* expected);

}  // namespace vamu::host
