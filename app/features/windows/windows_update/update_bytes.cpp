/*
 * Downloads one file over HTTPS and hands its body to a coroutine chunk by chunk. The curl
 * callbacks check the head and the size and fill a buffer in a shared state, watchFinish records
 * how the transfer ended, and next() empties the buffer or waits to be woken. Callbacks, watcher
 * and reader meet only in that state, which they share by pointer so that it can outlive the
 * stream object. A failure found by the callbacks takes precedence over buffered data, and
 * buffered data over the end of the transfer.
 */
#include "app/features/windows/windows_update/update_bytes.h"

#include "app/core/async/completer.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"
#include "app/core/net/curl_transfer.h"
#include "app/features/windows/windows_tunnel/service/transfer_setup.h"

namespace vamu::update {

namespace {

// Past this much unread data curl is paused, so a slow disk holds the download back instead of
// the memory growing with the file.
constexpr qsizetype kHighWater = 1 << 20;

// The name goes into the URL unescaped, so characters with a meaning there ("/", "?", "%") are
// refused. "windows-beta.json" passes; "../x" fails on its first character and "a_b" on the
// underscore.
bool plainName(const std::string& name) {
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Everything the curl callbacks and the finish watcher touch. The watcher keeps it alive until
// the transfer has ended, so the stream itself may go at any moment.
struct UpdateBytes::State {
    explicit State(std::int64_t max) : limit(max) {}

    net::CurlTransfer transfer;
    std::int64_t limit;
    UpdateLimits limits;
    // Not owned: the clock must live as long as the download is read.
    async::Clock* clock = nullptr;
    async::Millis startedAt{0};

    bool headDone = false;
    bool finished = false;
    bool paused = false;
    bool closed = false;
    // Meaningful only once `finished` is set.
    CURLcode result = CURLE_OK;
    std::exception_ptr failure;  // our own verdict, which wins over curl's
    QByteArray pending;
    // Bytes accepted from curl, including those in `pending` that the reader has not taken yet.
    std::int64_t total = 0;
    // Present only while next() is waiting; at other times notify() has nobody to wake and does
    // nothing.
    std::optional<async::Completer<void>> wake;

    void notify() {
        if (wake) {
            wake->complete();
        }
    }

    // The first failure is kept, since later ones are usually its consequences.
    void fail(std::exception_ptr e) {
        if (!failure) {
            failure = std::move(e);
        }
    }

    // curl calls this once for each header line. Only the blank line that ends a head matters, for
    // by then the status and the length are known.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* s = static_cast<State*>(self);
        const std::size_t n = size * count;
        const bool blank =
            (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
        if (!blank) {
            return n;
        }
        const long status = s->transfer.status();
        if (status >= 100 && status < 200) {
            return n;  // an interim answer; the real head follows
        }
        // Stays -1 when the server announces no length. That passes here, and onBody enforces the
        // limit by counting.
        curl_off_t announced = -1;
        curl_easy_getinfo(s->transfer.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (status != 200) {
            s->fail(std::make_exception_ptr(FormatError("HTTP status " + std::to_string(status))));
        } else if (announced > s->limit) {
            s->fail(std::make_exception_ptr(FormatError("announced length above the limit")));
        }
        s->headDone = true;
        s->notify();
        // Any count other than n makes curl abort the transfer. The failure stored above is then
        // what next() reports.
        return s->failure ? 0 : n;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* s = static_cast<State*>(self);
        const std::size_t n = size * count;
        if (s->failure || s->closed) {
            return CURL_WRITEFUNC_ERROR;
        }
        // Tested before anything is stored: with a limit of 8192 and 8000 bytes received, a piece
        // of 200 is refused whole.
        if (s->total + static_cast<std::int64_t>(n) > s->limit) {
            s->fail(std::make_exception_ptr(FormatError("body longer than the limit")));
            s->notify();
            return CURL_WRITEFUNC_ERROR;
        }
        // Tests what is already waiting, so the buffer can exceed the mark by one piece. The
        // refused piece is not added to `total`, because it will arrive again.
        if (s->pending.size() >= kHighWater) {
            s->paused = true;
            return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes over again on resume
        }
        s->pending.append(data, static_cast<qsizetype>(n));
        s->total += static_cast<std::int64_t>(n);
        s->notify();
        return n;
    }
};

async::Task<void> UpdateBytes::watchFinish(std::shared_ptr<State> s) {
    // The result is stored before `finished` is set, as next() reads it as soon as it sees the
    // flag.
    s->result = co_await s->transfer.finished();
    s->finished = true;
    s->notify();
}

UpdateBytes::UpdateBytes(const tunnel::ServiceEndpoint& service, const std::string& name,
                         std::int64_t limit, UpdateLimits limits, async::Clock& clock)
    : state_(std::make_shared<State>(limit)) {
    // Thrown before the transfer starts, so there is nothing to abort.
    if (!plainName(name)) {
        throw StateError("download name must be a plain file name");
    }
    State& s = *state_;
    s.limits = limits;
    s.clock = &clock;
    net::CurlTransfer& t = s.transfer;
    const std::string url =
        "https://" + service.host + ":" + std::to_string(service.port) + "/downloads/" + name;
    t.set(CURLOPT_URL, url.c_str());
    t.set(CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed; its 3xx status reaches onHeader and fails like any status other
    // than 200.
    t.set(CURLOPT_FOLLOWLOCATION, 0L);
    t.set(CURLOPT_HTTPGET, 1L);
    t.set(CURLOPT_USERAGENT, tunnel::kUserAgent);
    t.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    // A connection of its own that ends with the download.
    t.set(CURLOPT_FRESH_CONNECT, 1L);
    t.set(CURLOPT_FORBID_REUSE, 1L);
    // Null keeps curl from asking for compression and from decoding it, so the counted bytes are
    // those of the body as sent.
    t.set(CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
    tunnel::verifyTls(t, service);
    tunnel::direct(t);
    t.set(CURLOPT_HEADERFUNCTION, &State::onHeader);
    // curl gets a bare pointer to the state. The copy held by watchFinish keeps it valid until the
    // transfer ends, even when the stream is destroyed earlier.
    t.set(CURLOPT_HEADERDATA, &s);
    t.set(CURLOPT_WRITEFUNCTION, &State::onBody);
    t.set(CURLOPT_WRITEDATA, &s);
    // Taken before the start, so the time for connecting counts towards the head limit.
    s.startedAt = clock.now();
    t.start();
    async::spawn(watchFinish(state_));
}

UpdateBytes::~UpdateBytes() {
    // Set before the abort, so a body callback that still runs refuses its data.
    state_->closed = true;
    // Ends the transfer now, which closes its connection; the watcher lets go of the state.
    state_->transfer.abort();
}

std::int64_t UpdateBytes::received() const {
    return state_->total;
}

async::Task<std::optional<QByteArray>> UpdateBytes::next() {
    // A copy of its own, so the state survives if the stream is destroyed during the wait below.
    std::shared_ptr<State> s = state_;
    for (;;) {
        if (s->failure) {
            std::rethrow_exception(s->failure);
        }
        if (!s->pending.isEmpty()) {
            // The buffer is emptied and `paused` cleared before curl resumes, because
            // curl_easy_pause may call onBody at once. That call needs the room and may set
            // `paused` again, which a later reset would wipe out.
            QByteArray chunk = std::exchange(s->pending, {});
            if (s->paused) {
                s->paused = false;
                curl_easy_pause(s->transfer.handle(), CURLPAUSE_CONT);
            }
            co_return chunk;
        }
        // Reached only with an empty buffer, so the last bytes are delivered before the end or a
        // network error is reported.
        if (s->finished) {
            if (s->result != CURLE_OK) {
                std::rethrow_exception(tunnel::transferFailure(s->result, s->transfer));
            }
            co_return std::nullopt;
        }
        // Before the head the whole head limit counts from the start; afterwards each wait for
        // data has the full silence limit.
        const async::Millis limit =
            s->headDone
                ? s->limits.betweenChunks
                : std::max(async::Millis(0), s->startedAt + s->limits.head - s->clock->now());
        // Each wait gets a new completer. With a head limit of 10000 ms and 3000 ms gone since the
        // start, the timer below runs for 7000 ms.
        s->wake.emplace();
        // Declared before the timer, which holds a reference to it and is therefore destroyed
        // first.
        bool late = false;
        async::OneShotTimer timer(
            limit,
            [s, &late] {
                late = true;
                s->notify();
            },
            *s->clock);
        co_await s->wake->wait();
        s->wake.reset();
        // Data or the end may arrive together with the timeout. They win, and the loop goes round
        // once more to deliver them.
        if (late && s->pending.isEmpty() && !s->finished && !s->failure) {
            s->transfer.abort();
            throw TimeoutError(s->headDone ? "no data for too long" : "no answer head in time");
        }
    }
}

// Holds the whole body in memory, bounded by the stream's limit. A failure passes through and the
// part read so far is dropped.
async::Task<QByteArray> readAll(UpdateBytes& stream) {
    QByteArray all;
    while (std::optional<QByteArray> chunk = co_await stream.next()) {
        all.append(*chunk);
    }
    co_return all;
}

}  // namespace vamu::update
