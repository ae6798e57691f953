/*
 * Plays the host's end of a messenger pair for the app code under test. The handler set by
 * install() decodes each message, records the call and then looks for a reply: raw bytes first,
 * then a scripted answer, then not-implemented. The lookup happens when the call arrives, so a
 * test can add or replace answers between calls.
 */
#include "testing/fake_host.h"

namespace vamu::testing {

FakeHost::FakeHost() { install(); }
// The handler captures this, and the maps it reads are destroyed before pair_, which is declared
// first. Clearing it here keeps a late message from reaching them.
FakeHost::~FakeHost() { pair_.host().setHandler(kChannel, {}); }

void FakeHost::install() {
    pair_.host().setHandler(kChannel, [this](const QByteArray& message,
                                             channel::Messenger::ReplyFn reply) {
        channel::MethodCall call = channel::decodeCall(message);
        // Recorded before any reply is chosen, so calls without a scripted answer count too, and
        // an answer function already sees its own call in calls().
        calls_.push_back(call);
        if (auto raw = raw_.find(call.method); raw != raw_.end()) {
            reply(raw->second);
            return;
        }
        auto it = answers_.find(call.method);
        reply(channel::encodeReply(it == answers_.end() ? channel::Reply(channel::NotImplemented{})
                                                        : it->second(call.argument)));
    });
}

void FakeHost::answer(const std::string& method, channel::Reply reply) {
    // The argument is ignored and every call gets a copy of the same reply.
    answers_[method] = [reply](const channel::Value&) { return reply; };
}

void FakeHost::answer(const std::string& method, Answer answer) {
    answers_[method] = std::move(answer);
}

void FakeHost::answerRaw(const std::string& method, QByteArray bytes) {
    raw_[method] = std::move(bytes);
}

void FakeHost::answerAsCompatibleHost() {
    answer("getHostInfo", channel::Success{channel::Map{{"schemaVersion", std::int32_t{1}},
                                                        {"architecture", "x64"},
                                                        {"vpnAvailable", false}}});
}

// From here on calls are no longer recorded either, and a later answer() does not bring the
// handler back.
void FakeHost::removeHandler() { pair_.host().setHandler(kChannel, {}); }

void FakeHost::send(const std::string& method) {
    pair_.host().send(kChannel, channel::encodeCall({method, channel::Value()}), {});
}

std::vector<channel::Value> FakeHost::argumentsOf(const std::string& method) const {
    std::vector<channel::Value> out;
    for (const auto& c : calls_) {
        if (c.method == method) {
            out.push_back(c.argument);
        }
    }
    return out;
}

int FakeHost::count(const std::string& method) const {
    return static_cast<int>(argumentsOf(method).size());
}

}  // namespace vamu::testing
