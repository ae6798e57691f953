/*
 * Turns a path and its options into one answer object or a typed failure. The arguments are
 * checked first; then a given port leads to the loopback control API with a single transfer, and
 * no port leads to the service, tried by name and then at the pinned address. Both ways share the
 * transfer settings, a Deadline over the whole request, and a last step that judges the status,
 * the transfer's result and the JSON in that order.
 */
#include "app/features/windows/windows_tunnel/service/request.h"

#include <QHostAddress>
#include <memory>

#include "app/core/async/timer.h"
#include "app/core/json/json_read_aside.h"
#include "app/core/net/curl_transfer.h"
#include "app/features/windows/windows_tunnel/service/transfer_setup.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;
using net::CurlTransfer;

namespace {

bool isIPv4(const std::string& text) {
    QHostAddress address;
    // An IPv6 literal parses as well, so the protocol has to be asked for too.
    return address.setAddress(QString::fromStdString(text)) &&
           address.protocol() == QAbstractSocket::IPv4Protocol;
}

// The settings every transfer of `request` has: one connection of its own that is closed
// afterwards, no proxy, no redirect, only the answer of status 200 read.
std::unique_ptr<CurlTransfer> prepare(const std::string& url, const RequestOptions& options,
                                      const char* protocol) {
    auto t = std::make_unique<CurlTransfer>();
    t->set(CURLOPT_URL, url.c_str());
    t->set(CURLOPT_PROTOCOLS_STR, protocol);
    t->set(CURLOPT_FOLLOWLOCATION, 0L);
    t->set(CURLOPT_FORBID_REUSE, 1L);
    t->set(CURLOPT_FRESH_CONNECT, 1L);
    // Zero keeps no earlier lookup, so the name is resolved anew for this transfer.
    t->set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    t->set(CURLOPT_USERAGENT, kUserAgent);
    direct(*t);
    t->readBodyOnlyFor(200);
    t->addHeader("Accept: application/json");
    if (options.secret) {
        t->addHeader("Authorization: Bearer " + *options.secret);
    }
    if (options.body) {
        t->addHeader("Content-Type: application/json; charset=utf-8");
        const std::string text = options.body->dump();
        t->setBody(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
    return t;
}

void checkArguments(const std::string& path, const RequestOptions& options) {
    // The path is put into the request line, where a space would end it early.
    if (path.empty() || path.front() != '/' || !headerSafe(path) ||
        path.find(' ') != std::string::npos) {
        throw StateError("request path must begin with /");
    }
    if (options.secret && !headerSafe(*options.secret)) {
        throw StateError("secret is not a header value");
    }
    if (options.port && (*options.port < 1 || *options.port > 65535)) {
        throw StateError("control port out of range");
    }
    if (options.reconnectSource && !isIPv4(*options.reconnectSource)) {
        throw StateError("reconnect source is not an IPv4 address");
    }
    if (options.body && !options.body->is_object()) {
        throw StateError("request body must be a JSON object");
    }
}

// The one transfer in flight and the limit on the whole request: when the limit passes the
// transfer is aborted, which closes its connection, and the request fails with a time-out.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : timer_(limit, [this] {
              expired_ = true;
              if (current_) {
                  current_->abort();
              }
          }) {}

    // Both checks of `expired_` are needed. The first stops a second attempt once the limit has
    // passed: a time-out by name makes openControlSocket run the fallback, which must not send the
    // request again. The second reports a time-out whatever code the aborted transfer ended with.
    async::Task<CURLcode> run(CurlTransfer& t) {
        if (expired_) {
            throw TimeoutError("request timed out");
        }
        current_ = &t;
        t.start();
        const CURLcode code = co_await t.finished();
        current_ = nullptr;
        if (expired_) {
            throw TimeoutError("request timed out");
        }
        co_return code;
    }

private:
    bool expired_ = false;
    CurlTransfer* current_ = nullptr;
    // Declared last, so the two fields its callback uses are set before the timer exists and
    // outlive it.
    async::OneShotTimer timer_;
};

// A failure while the connection was being made, after which the pinned address is tried.
bool failedToOpen(CURLcode code, const CurlTransfer& t) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return true;
        case CURLE_SSL_CONNECT_ERROR:
            // Reset or cut during the handshake: the socket failed, not the verification.
            return t.osError() != 0;
        // A certificate that fails verification ends here: it is no reason to try the pinned
        // address.
        default:
            return false;
    }
}

// The failure of a transfer that did not end with status 200 and a whole body.
void checkTransfer(CURLcode code, const CurlTransfer& t) {
    // Judged before `code`, because the cut-off body of, say, a 404 ends as CURLE_WRITE_ERROR and
    // would otherwise hide the refusal.
    const long status = t.status();
    // The body of another status is never read: the write callback ends the transfer.
    if (status != 0 && status != 200 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        checkStatus(status);
    }
    if (code != CURLE_OK) {
        std::rethrow_exception(transferFailure(code, t));
    }
    // Only CURLE_OK with status 200 or 0 gets this far; 0, no status at all, becomes a
    // FormatError.
    checkStatus(status);
}

// A large answer (a catalogue) is read beside the loop, so the screens keep drawing meanwhile.
async::Task<Json> answerOf(CURLcode code, const CurlTransfer& t, bool posted) {
    checkTransfer(code, t);
    co_return checkAnswer(co_await json::readJsonAside(t.body()), posted);
}

async::Task<Json> controlRequest(const ServiceEndpoint& endpoint, std::string path,
                                 RequestOptions options) {
    // The port is present and in range: request() comes here only with one, after checkArguments.
    const std::string url = "http://127.0.0.1:" + std::to_string(*options.port) + path;
    auto t = prepare(url, options, "http");
    t->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.limits.control.count()));
    Deadline deadline(endpoint.limits.control);
    const CURLcode code = co_await deadline.run(*t);
    co_return co_await answerOf(code, *t, options.body.has_value());
}

async::Task<Json> serviceRequest(const ServiceEndpoint& endpoint, std::string path,
                                 RequestOptions options) {
    const std::string url = "https://" + endpoint.host + ":" + std::to_string(endpoint.port) + path;
    // One limit spans both attempts. By default connecting may take 4 s by name and 4 s pinned,
    // which leaves at least 2 of the 10 s for the answer.
    Deadline deadline(endpoint.limits.service);
    // Held outside the two attempts, since the status and body are read after they have returned.
    std::unique_ptr<CurlTransfer> t;
    CURLcode code = CURLE_OK;

    std::function<async::Task<CURLcode>()> byName = [&]() -> async::Task<CURLcode> {
        t = prepare(url, options, "https");
        verifyTls(*t, endpoint);
        t->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.limits.connectByName.count()));
        const CURLcode result = co_await deadline.run(*t);
        // Only a failure to open is thrown, the form in which openControlSocket can react to it.
        // Other codes are returned, so a request that may have reached the service is not
        // repeated.
        if (failedToOpen(result, *t)) {
            std::rethrow_exception(transferFailure(result, *t));
        }
        co_return result;
    };
    std::function<async::Task<CURLcode>()> pinned = [&]() -> async::Task<CURLcode> {
        t.reset();  // closes whatever the first attempt still held
        const std::vector<std::string> route{
            pinnedRoute(endpoint, endpoint.host, endpoint.port, std::string())};
        t = prepare(url, options, "https");
        verifyTls(*t, endpoint);
        // Only the socket's destination changes; the URL keeps the name, and with it the Host
        // header and the name TLS checks.
        t->setList(CURLOPT_CONNECT_TO, route);
        if (options.reconnectSource) {
            // The "host!" prefix makes curl read the value as an address, never as an interface
            // name.
            const std::string local = "host!" + *options.reconnectSource;
            t->set(CURLOPT_INTERFACE, local.c_str());
        }
        t->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.limits.pinnedConnect.count()));
        co_return co_await deadline.run(*t);
    };
    code = co_await openControlSocket(byName, pinned);
    co_return co_await answerOf(code, *t, options.body.has_value());
}

}  // namespace

std::string pinnedRoute(const ServiceEndpoint& endpoint, const std::string& host, int port,
                        const std::string& proxyHost) {
    if (host != endpoint.host || port != endpoint.port || !proxyHost.empty()) {
        throw StateError("Unexpected control endpoint");
    }
    // A dotted address has no colons, so the four fields of the route stay distinct.
    if (!isIPv4(endpoint.pinnedAddress)) {
        throw FormatError("pinned address is not an IPv4 address");
    }
    const std::string p = std::to_string(port);
    return host + ":" + p + ":" + endpoint.pinnedAddress + ":" + p;
}

void checkStatus(long status) {
    // 408 and 429 are not refusals of this client, so they fall through to FormatError: 403 is
    // AccessDenied, 429 is not.
    if (status >= 400 && status <= 499 && status != 408 && status != 429) {
        throw AccessDenied();
    }
    if (status != 200) {
        throw FormatError();
    }
}

// The decoding of answerOf without a coroutine: it parses on the calling thread.
Json decodeAnswer(const QByteArray& body, bool posted) {
    return checkAnswer(json::readJson(body), posted);
}

Json checkAnswer(Json answer, bool posted) {
    if (!answer.is_object()) {
        throw FormatError("answer is not a JSON object");
    }
    if (posted) {
        auto success = answer.find("success");
        // The type is tested before the value is read, so "true" in quotes or the number 1 counts
        // as not accepted instead of raising the JSON library's own type error.
        if (success == answer.end() || !success->is_boolean() || !success->get<bool>()) {
            throw AccessDenied("request not accepted");
        }
    }
    return answer;
}

// `endpoint` is a copy in this coroutine's frame; the inner coroutines hold a reference to it,
// which stays valid because they are awaited here.
async::Task<Json> request(ServiceEndpoint endpoint, std::string path, RequestOptions options) {
    checkArguments(path, options);
    if (options.port) {
        co_return co_await controlRequest(endpoint, std::move(path), std::move(options));
    }
    co_return co_await serviceRequest(endpoint, std::move(path), std::move(options));
}

}  // namespace vamu::tunnel
