#pragma once
// A scripted host for the app library's tests: it records every call and answers each method
// as the test says; methods it was not told about get the not-implemented reply.

#include <QByteArray>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/channel/codec.h"
#include "app/core/channel/messenger.h"

namespace vamu::testing {

class FakeHost {
public:
    using Answer = std::function<channel::Reply(const channel::Value& argument)>;
    static constexpr char kChannel[] = "com.vamunet/windows_preview";

    FakeHost();
    ~FakeHost();

    // The messenger end the code under test talks through.
    channel::Messenger& appMessenger() { return pair_.app(); }

    void answer(const std::string& method, channel::Reply reply);
    void answer(const std::string& method, Answer answer);
    // Replies with bytes as they are, for malformed answers.
    void answerRaw(const std::string& method, QByteArray bytes);
    // The host answers `getHostInfo` as a compatible host does.
    void answerAsCompatibleHost();
    // No handler at all for the channel.
    void removeHandler();

    // A call from the host to the app (null argument, not waited for).
    void send(const std::string& method);

    const std::vector<channel::MethodCall>& calls() const { return calls_; }
    std::vector<channel::Value> argumentsOf(const std::string& method) const;
    int count(const std::string& method) const;

private:
    void install();

    channel::LocalMessengerPair pair_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, QByteArray> raw_;
    std::vector<channel::MethodCall> calls_;
};

}  // namespace vamu::testing
