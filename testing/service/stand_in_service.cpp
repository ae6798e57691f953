/*
 * Runs an HTTP or HTTPS server on a thread of its own and answers requests from scripts that a
 * test can change while it runs. The constructor binds the port, starts the thread and returns
 * once the server accepts connections. Requests arrive on the server library's threads in
 * Impl::handle, which records them, picks a script and fills in the response. One mutex guards the
 * scripts, the recordings and the stopping flag, which those threads share with the caller.
 * Stalled answers sleep on a condition variable until stop() wakes them.
 */
#include "testing/service/stand_in_service.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <stdexcept>

namespace vamu::testing {

// The lookup is exact, so the name must be given in lower case, the way handle() stores it. An
// absent header and an empty one look the same to the caller.
std::string RecordedRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

struct StandInService::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    std::map<std::string, Script> scripts;
    std::map<std::string, Script> prefixScripts;
    std::vector<RecordedRequest> requests;
    std::vector<std::string> serverNames;
    std::string expectedName;

    // Static because OpenSSL takes a plain function pointer; self is the Impl registered in the
    // constructor. A handshake that names no host is recorded as an empty string. A refused name
    // ends the handshake, so it shows up in serverNames() but never as a request.
    static int onServerName(SSL* ssl, int*, void* self) {
        auto* impl = static_cast<Impl*>(self);
        const char* asked = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        const std::string name = asked ? asked : "";
        std::lock_guard lock(impl->mutex);
        impl->serverNames.push_back(name);
        return name == impl->expectedName ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_ALERT_FATAL;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.body = req.body;
        r.remoteAddress = req.remote_addr;
        for (const auto& [name, file] : req.files) {
            r.parts.push_back(FormPart{file.name, file.filename, file.content_type, file.content});
        }
        for (const auto& [name, value] : req.headers) {
            // "Content-Type" is stored as "content-type". The lambda takes an unsigned char
            // because std::tolower is undefined for negative values.
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            r.headers.emplace(lower, value);
        }
        // The script is copied out under the lock and run after the lock is released. A script may
        // therefore call answer() or requests() on this service without a deadlock, and a slow one
        // does not hold up other requests.
        Script script;
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            auto it = scripts.find(r.path);
            if (it != scripts.end()) {
                script = it->second;
            } else {
                std::size_t longest = 0;
                for (const auto& [prefix, under] : prefixScripts) {
                    // The rfind call tests whether the path starts with the prefix. For
                    // "/api/app/servers", "/api/app/" (9 characters) beats "/api/" (5) in
                    // whichever order they are visited. The >= lets an empty prefix, of length 0,
                    // match as well.
                    if (prefix.size() >= longest && r.path.rfind(prefix, 0) == 0) {
                        longest = prefix.size();
                        script = under;
                    }
                }
            }
        }
        // With neither an exact nor a prefix match the script is still empty, which gives the 404.
        ScriptedAnswer a = script ? script(r) : ScriptedAnswer{404, "{}"};
        if (a.stall) {
            std::unique_lock lock(mutex);
            // Waiting releases the mutex, so other requests go on. The predicate makes a stall
            // that begins after stop() return at once.
            released.wait(lock, [this] { return stopping; });
        }
        res.status = a.status;
        for (const auto& [name, value] : a.headers) {
            res.set_header(name, value);
        }
        if (a.streamed) {
            stream(a, res);
        } else {
            res.set_content(a.body, a.contentType);
        }
    }

    // Sends the body in slices, as a real download server does, so that a client sees it arrive
    // in many chunks; a stall waits for the service to stop.
    void stream(const ScriptedAnswer& a, httplib::Response& res) {
        // The library calls the provider after handle() has returned, when the ScriptedAnswer is
        // gone, so the body lives in a shared pointer that each copy of the lambda holds.
        auto body = std::make_shared<const std::string>(a.body);
        // For a body of 100 bytes, a stallAfter of 40 sends 40, while a stallAfter of 500 or none
        // sends all 100.
        const std::size_t sent = std::min(a.stallAfter.value_or(body->size()), body->size());
        const bool stalls = a.stallAfter.has_value();
        auto provide = [this, body, sent, stalls, pause = a.slicePause](std::size_t offset,
                                                                        httplib::DataSink& sink) {
            constexpr std::size_t kSlice = 64 * 1024;
            if (offset < sent) {
                std::this_thread::sleep_for(pause);
                // Called again with a growing offset: a body of 150000 bytes goes out as 65536,
                // 65536 and 18928. A failed write returns false and ends the transfer.
                return sink.write(body->data() + offset, std::min(kSlice, sent - offset));
            }
            if (stalls) {
                std::unique_lock lock(mutex);
                released.wait(lock, [this] { return stopping; });
                return false;
            }
            if (!sink.done) {
                return false;  // a length was announced that the body does not fill: cut off
            }
            sink.done();
            return true;
        };
        if (a.announcedLength) {
            res.set_content_provider(
                *a.announcedLength, a.contentType,
                [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // An empty done marks a response of fixed length for the check in provide. If
                    // the announced length is larger than what was sent, provide returns false and
                    // the connection is cut before the body is complete.
                    sink.done = nullptr;
                    return provide(offset, sink);
                });
        } else {
            // Here the sink has a done function, and calling it writes the closing chunk that
            // tells the client the body is complete.
            res.set_chunked_content_provider(a.contentType, provide);
        }
    }
};

StandInService::StandInService(std::optional<Tls> tls, int port, const std::string& address)
    : impl_(std::make_unique<Impl>()) {
    if (tls) {
        auto server = std::make_unique<httplib::SSLServer>(tls->certificateFile.c_str(),
                                                           tls->keyFile.c_str());
        if (!server->is_valid()) {
            throw std::runtime_error("stand-in service: bad certificate or key");
        }
        impl_->expectedName = tls->serverName;
        SSL_CTX* ctx = server->ssl_context();
        SSL_CTX_set_tlsext_servername_callback(ctx, &Impl::onServerName);
        // The Impl is on the heap and keeps its address, so this raw pointer stays valid as long
        // as the server inside it.
        SSL_CTX_set_tlsext_servername_arg(ctx, impl_.get());
        impl_->server = std::move(server);
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    // All five methods share this handler, so a script that needs to tell them apart looks at the
    // request's method.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    const std::string any = R"(/.*)";
    impl_->server->Get(any, handler);
    impl_->server->Post(any, handler);
    impl_->server->Patch(any, handler);
    impl_->server->Put(any, handler);
    impl_->server->Delete(any, handler);
    // One request per connection, so over TLS each request brings its own handshake and its own
    // entry in serverNames().
    impl_->server->set_keep_alive_max_count(1);
    if (port == 0) {
        port_ = impl_->server->bind_to_any_port(address);
    } else if (impl_->server->bind_to_port(address, port)) {
        port_ = port;
    }
    // Covers both ways to fail: bind_to_any_port returns a negative number, and a failed
    // bind_to_port leaves port_ at 0. Throwing here comes before the thread exists, since
    // destroying a joinable thread would terminate the process.
    if (port_ <= 0) {
        throw std::runtime_error(
            "stand-in service: cannot listen on " + address + ":" +
            (port == 0 ? std::string("any port") : std::to_string(port) + " (is the port taken?)"));
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, so the service is ready on return.
    while (!impl_->server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StandInService::~StandInService() {
    stop();
}

// A second call for the same path replaces the script. Requests already being answered keep the
// copy they took.
void StandInService::answer(const std::string& path, Script script) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[path] = std::move(script);
}

void StandInService::answer(const std::string& path, ScriptedAnswer fixed) {
    answer(path, [fixed](const RecordedRequest&) { return fixed; });
}

void StandInService::answerUnder(const std::string& prefix, Script script) {
    std::lock_guard lock(impl_->mutex);
    impl_->prefixScripts[prefix] = std::move(script);
}

// Returns a copy made under the lock, so a test can walk through it while new requests are being
// recorded.
std::vector<RecordedRequest> StandInService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<std::string> StandInService::serverNames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->serverNames;
}

void StandInService::stop() {
    // Makes a repeated stop harmless: after the first one the thread is no longer joinable.
    if (!impl_->thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex so that a stalled request cannot miss the change between checking
        // the flag and going to sleep.
        impl_->stopping = true;
    }
    // The stalled requests must be woken before the join, because the server's thread does not
    // finish while one of its workers is still waiting.
    impl_->released.notify_all();
    impl_->server->stop();
    impl_->thread.join();
}

}  // namespace vamu::testing
