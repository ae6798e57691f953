/*
 * Runs libcurl transfers from Qt's event loop. start() adds a transfer's easy handle to the shared
 * multi handle; curl then names the sockets and time-out it waits for through onSocket and
 * onTimer. Their events come back through act(), where curl moves the data, onWrite gathers the
 * body, and finish() completes the result that finished() waits for. Notifiers and timer belong to
 * the thread that makes them, so all transfers must be used on one thread with an event loop.
 * Options, headers and body are set before start().
 */
#include "app/core/net/curl_transfer.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>

#include "app/core/errors/failure.h"

namespace vamu::net {

// The one multi handle of the process. curl tells it which sockets to watch and when its next
// time-out is due; the notifiers and the timer hand those events back to curl.
class CurlLoop {
public:
    static CurlLoop& instance() {
        static CurlLoop loop;
        return loop;
    }

    void add(CurlTransfer* t) {
        curl_multi_add_handle(multi_, t->easy_);
        // curl asks for its first time-out from inside add; the transfer starts from there.
    }

    void remove(CurlTransfer* t) { curl_multi_remove_handle(multi_, t->easy_); }

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    CurlLoop() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlLoop::onSocket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlLoop::onTimer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        timer_.setSingleShot(true);
        // CURL_SOCKET_TIMEOUT stands in for a socket and tells curl that its time-out has passed.
        QObject::connect(&timer_, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    static int onSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
        static_cast<CurlLoop*>(self)->watch(s, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        auto* loop = static_cast<CurlLoop*>(self);
        // A negative value is curl's way of cancelling the time-out; 0 means as soon as possible.
        if (timeoutMs < 0) {
            loop->timer_.stop();
        } else {
            // Never act from inside curl's own call: the timer fires on the next loop pass.
            loop->timer_.start(static_cast<int>(timeoutMs));
        }
        return 0;
    }

    void watch(curl_socket_t s, int what) {
        if (what == CURL_POLL_REMOVE) {
            // find, unlike [], does not create an entry for an unknown socket. Erasing matters
            // because the system reuses socket numbers, and a new socket must get fresh notifiers.
            auto it = watches_.find(s);
            if (it != watches_.end()) {
                retire(std::move(it->second.read));
                retire(std::move(it->second.write));
                watches_.erase(it);
            }
            return;
        }
        // The first mention of a socket creates an entry with two empty notifiers. With
        // CURL_POLL_IN only the read one is then made and enabled, while a write one left from an
        // earlier call is switched off.
        Watch& w = watches_[s];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        arm(w.read, s, QSocketNotifier::Read, wantRead, CURL_CSELECT_IN);
        arm(w.write, s, QSocketNotifier::Write, wantWrite, CURL_CSELECT_OUT);
    }

    void arm(std::unique_ptr<QSocketNotifier>& n, curl_socket_t s, QSocketNotifier::Type type,
             bool wanted, int flag) {
        if (!wanted) {
            if (n) {
                // Kept for later use instead of deleted: a socket may switch between reading and
                // writing many times, and this may run inside the notifier's own signal.
                n->setEnabled(false);
            }
            return;
        }
        if (!n) {
            n = std::make_unique<QSocketNotifier>(static_cast<qintptr>(s), type);
            QObject::connect(n.get(), &QSocketNotifier::activated,
                             [this, s, flag] { act(s, flag); });
        }
        n->setEnabled(true);
    }

    // A notifier may be dropped from inside its own signal, so it is disabled now and deleted
    // once control is back in the loop.
    static void retire(std::unique_ptr<QSocketNotifier> n) {
        if (n) {
            n->setEnabled(false);
            n.release()->deleteLater();
        }
    }

    void act(curl_socket_t s, int flags) {
        int running = 0;
        curl_multi_socket_action(multi_, s, flags, &running);
        int left = 0;
        // One event can end several transfers, so the queue is drained; a message left here would
        // wait until some later event.
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            CurlTransfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            // Copied out first, because finish() removes the handle from the multi handle and
            // curl's message is not valid after that.
            const CURLcode result = msg->data.result;
            if (t) {
                t->finish(result);
            }
        }
    }

    CURLM* multi_;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
};

CurlTransfer::CurlTransfer(std::size_t bodyLimit) : easy_(nullptr), bodyLimit_(bodyLimit) {
    CurlLoop::instance();  // curl_global_init before the first easy handle
    easy_ = curl_easy_init();
    if (!easy_) {
        throw StateError("libcurl could not make a transfer");
    }
    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_ERRORBUFFER, error_);
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_NOSIGNAL, 1L);
    // Counted last: if anything above throws, the destructor does not run and could not take the
    // count back.
    ++live_;
}

CurlTransfer::~CurlTransfer() {
    --live_;
    // curl wants an easy handle taken off the multi handle before it is cleaned up. The lists are
    // freed after that, since curl keeps pointers to them and not copies.
    if (running_) {
        CurlLoop::instance().remove(this);
    }
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
    for (curl_slist* list : lists_) {
        curl_slist_free_all(list);
    }
}

void CurlTransfer::check(CURLcode code, CURLoption option) {
    if (code != CURLE_OK) {
        throw StateError("libcurl refused option " + std::to_string(option) + ": " +
                         curl_easy_strerror(code));
    }
}

void CurlTransfer::addHeader(const std::string& line) {
    // On failure curl returns null and leaves the old list intact, so headers_ is only overwritten
    // once the new list is known.
    curl_slist* grown = curl_slist_append(headers_, line.c_str());
    if (!grown) {
        throw StateError("libcurl could not add a header");
    }
    headers_ = grown;
    set(CURLOPT_HTTPHEADER, headers_);
}

void CurlTransfer::setList(CURLoption option, const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items) {
        curl_slist* grown = curl_slist_append(list, item.c_str());
        if (!grown) {
            // The unfinished list is not in lists_ yet, so the destructor would not free it.
            curl_slist_free_all(list);
            throw StateError("libcurl could not make a list");
        }
        list = grown;
    }
    // Stored before the option is set, so the destructor still frees the list when set() throws.
    lists_.push_back(list);
    set(option, list);
}

// curl does not copy the body, so it has to point into requestBody_, which must not change while
// the transfer runs. The size is given explicitly, so a body containing zero bytes is sent whole.
void CurlTransfer::setBody(QByteArray body) {
    requestBody_ = std::move(body);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    set(CURLOPT_POSTFIELDS, requestBody_.constData());
}

void CurlTransfer::start() {
    // A transfer is good for one run: done_ cannot be completed twice, so a finished or aborted
    // one is refused as well.
    if (running_ || done_.isCompleted()) {
        throw StateError("transfer already started");
    }
    running_ = true;
    CurlLoop::instance().add(this);
}

// Takes the same way out as a normal end, so a waiter gets a result. Before start() or after the
// end it does nothing.
void CurlTransfer::abort() {
    if (running_) {
        finish(CURLE_ABORTED_BY_CALLBACK);
    }
}

void CurlTransfer::finish(CURLcode code) {
    if (!running_) {
        return;
    }
    // Cleared first, so that a later abort() or the destructor does not remove the handle again.
    // done_ is completed last, when the transfer is already off the loop.
    running_ = false;
    CurlLoop::instance().remove(this);
    done_.complete(code);
}

// curl calls this for each piece of the body; any return value other than the piece's size ends
// the transfer with CURLE_WRITE_ERROR.
std::size_t CurlTransfer::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    const std::size_t n = size * count;
    // The initial -1 accepts every status. After readBodyOnlyFor(200), a 404 ends at its first
    // piece of body; an answer without a body never gets here and ends normally.
    if (t->bodyStatus_ >= 0 && t->status() != t->bodyStatus_) {
        return CURL_WRITEFUNC_ERROR;
    }
    // Tested before appending, so body_ never exceeds the limit. By default 16777216 bytes pass,
    // and a piece that would go one byte further is refused whole.
    if (static_cast<std::size_t>(t->body_.size()) + n > t->bodyLimit_) {
        return CURL_WRITEFUNC_ERROR;
    }
    t->body_.append(data, static_cast<qsizetype>(n));
    return n;
}

// Stays 0 as long as no answer's status has arrived.
long CurlTransfer::status() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

long CurlTransfer::osError() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &code);
    return code;
}

std::string CurlTransfer::errorText(CURLcode code) const {
    // The buffer holds curl's detailed message when it wrote one; an abort() may leave it empty,
    // and then the general text for the code is used.
    return error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
}

}  // namespace vamu::net
