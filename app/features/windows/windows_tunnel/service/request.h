#pragma once
// The hardened JSON request for the calls the tunnel depends on, and for the engine's control
// API. Never a proxy, never a redirect, every step bounded; when the service's name cannot be
// reached it connects to the pinned address instead and still verifies TLS against the name.

#include <QByteArray>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"

namespace vamu::tunnel {

struct RequestOptions {
    // Present: POST with this object, whose answer must carry "success": true. Absent: GET.
    std::optional<nlohmann::ordered_json> body;
    // The engine's control API on 127.0.0.1 at this port (plain HTTP, shorter limit).
    std::optional<int> port;
    // Local IPv4 address the pinned fallback connects from.
    std::optional<std::string> reconnectSource;
    // Bearer secret ("Authorization: Bearer <secret>").
    std::optional<std::string> secret;
};

// `path` begins with "/". Fails with AccessDenied (refused, or a POST answer without success),
// FormatError (other statuses, malformed answers), TimeoutError, IoError, StateError. The
// request keeps its own copy of `endpoint`: a report nobody waits for may outlive its caller.
async::Task<nlohmann::ordered_json> request(ServiceEndpoint endpoint, std::string path,
                                            RequestOptions options);

// Runs `primary`; when it fails with a socket error (IoError) or a time-out, runs `fallback`
// instead. Any other failure propagates.
template <typename T>
async::Task<T> openControlSocket(std::function<async::Task<T>()> primary,
                                 std::function<async::Task<T>()> fallback) {
    // A coroutine cannot wait inside a handler, so the fallback runs after it.
    try {
        co_return co_await primary();
    } catch (const IoError&) {
    } catch (const TimeoutError&) {
    }
    co_return co_await fallback();
}

// The route of the pinned connector for `host`:`port` ("host:port:address:port", curl's
// connect-to form). StateError "Unexpected control endpoint" for any other host or port, or
// when a proxy is involved; the pinned address must be dotted IPv4.
std::string pinnedRoute(const ServiceEndpoint& endpoint, const std::string& host, int port,
                        const std::string& proxyHost);

// What an answer means, after its status: the decoded object, or the failure of the rules.
void checkStatus(long status);
nlohmann::ordered_json decodeAnswer(const QByteArray& body, bool posted);
nlohmann::ordered_json checkAnswer(nlohmann::ordered_json answer, bool posted);

}  // namespace vamu::tunnel
