#pragma once
// A local stand-in for the Vamunet service: HTTPS (or plain HTTP, for the engine's control
// API) on 127.0.0.1, answering each path as the test or the demo scripts it and recording every
// request. With TLS it also records the server name each handshake asked for and refuses any
// name but the one its certificate was issued for.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vamu::testing {

struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remoteAddress;    // the client's side of the connection
    std::vector<FormPart> parts;  // multipart form data, in the order sent
    std::string header(const std::string& lowerName) const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // Hold the answer back until the service stops (a server that stalls).
    bool stall = false;
    // A streamed body instead: the head announces this length (which may differ from the body's)
    // or, when none, the body goes out chunked; with `stallAfter` only that many body bytes are
    // sent and the connection is then held until the service stops.
    bool streamed = false;
    std::optional<std::size_t> announcedLength;
    std::optional<std::size_t> stallAfter;
    // A pause before each slice of a streamed body, for a download a person can watch.
    std::chrono::milliseconds slicePause{0};
};

class StandInService {
public:
    using Script = std::function<ScriptedAnswer(const RecordedRequest&)>;
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
        std::string serverName;  // the only name a handshake may ask for
    };

    // Plain HTTP when `tls` is absent. Listens on `address` (a loopback address), on `port` or
    // any free port.
    explicit StandInService(std::optional<Tls> tls, int port = 0,
                            const std::string& address = "127.0.0.1");
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    int port() const { return port_; }
    // Answers every method on `path`; unscripted paths get 404.
    void answer(const std::string& path, Script script);
    void answer(const std::string& path, ScriptedAnswer fixed);
    // Answers every path under `prefix` that has no script of its own (the longest prefix wins),
    // for paths that carry ids.
    void answerUnder(const std::string& prefix, Script script);

    std::vector<RecordedRequest> requests() const;
    std::vector<std::string> serverNames() const;
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace vamu::testing
