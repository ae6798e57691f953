/*
 * Composes the profile texts for the two kinds of bridge and scripts the connect path to hand one
 * of them out. The profile and protocol are fixed when the script is installed; a request supplies
 * just the server id, and each accepted one takes the next session number.
 */
#include "testing/tunnel/bridge_answers.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "testing/tunnel/tunnel_answers.h"

namespace vamu::testing {

using Json = nlohmann::ordered_json;

std::string awgClientConfig(const std::string& endpoint, const std::string& address,
                            const std::string& extra) {
    // `extra` gets its own line break here, so it needs none at its end; left empty, it adds a
    // blank line.
    return std::string("[Interface]\nPrivateKey = ") + kAwgClientPrivateKey +
           "\nAddress = " + address + "\n" + extra + "\n[Peer]\nPublicKey = " + kAwgPeerPublicKey +
           "\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = " + endpoint +
           "\nPersistentKeepalive = 25\n";
}

std::string keyHex(const std::string& base64) {
    // For a 32-byte key, 44 base64 characters become 64 hexadecimal digits.
    return QByteArray::fromBase64(QByteArray::fromStdString(base64)).toHex().toStdString();
}

std::string realityProfile(const std::string& host, int port) {
    return "vless://b831381d-6324-4d53-ad4f-8cda48b30811@" + host + ":" + std::to_string(port) +
           "?security=reality&type=tcp&sni=www.example.com&fp=chrome"
           "&pbk=Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw&sid=6ba85179e30d4fc2"
           "&flow=xtls-rprx-vision#demo";
}

void answerGrants(StandInService& service, const std::string& protocol,
                  const std::string& profile) {
    // The handler outlives this call, so it shares ownership of the counter, and copies of the
    // handler keep counting together.
    auto sessions = std::make_shared<std::atomic<int>>(0);
    service.answer("/api/app/server/connect", [sessions, protocol,
                                               profile](const RecordedRequest& r) {
        // With exceptions off, a malformed body parses to a discarded value, which is no object
        // and so gets the 400 without using up a session number.
        const Json asked = Json::parse(r.body, nullptr, false);
        if (!asked.is_object() || !asked.contains("serverId") || !asked["serverId"].is_string()) {
            return ScriptedAnswer{400, R"({"success":false})"};
        }
        return connectAnswer(asked["serverId"].get<std::string>(),
                             "bridge-session-" + std::to_string(++*sessions), profile, protocol);
    });
}

}  // namespace vamu::testing
