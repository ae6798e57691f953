#pragma once
// libcurl on the client's event loop. One curl multi handle per process is driven by socket
// notifiers and a timer, so transfers never block the loop; each CurlTransfer owns one easy
// handle and completes once with curl's result. Destroying or aborting a transfer removes it at
// once, which closes whatever connection it still holds.

#include <curl/curl.h>

#include <QByteArray>
#include <cstddef>
#include <string>
#include <vector>

#include "app/core/async/completer.h"

namespace vamu::net {

class CurlTransfer {
public:
    // `bodyLimit`: answers longer than this end the transfer with CURLE_WRITE_ERROR.
    explicit CurlTransfer(std::size_t bodyLimit = 16u << 20);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // How many transfers exist right now, so a test can wait until every one has ended.
    static int live() { return live_; }

    CURL* handle() const { return easy_; }
    // Sets an option and fails with StateError when curl refuses it: a refused hardening
    // option must never go unnoticed.
    template <typename V>
    void set(CURLoption option, V value) {
        check(curl_easy_setopt(easy_, option, value), option);
    }
    void addHeader(const std::string& line);
    // A list option such as CURLOPT_CONNECT_TO; the transfer keeps the list alive.
    void setList(CURLoption option, const std::vector<std::string>& items);
    // The request body; kept by the transfer for as long as curl may read it.
    void setBody(QByteArray body);
    // Only answers with this status have their body read; others end the transfer as soon as
    // their head is in (the answer then carries the status and no body).
    void readBodyOnlyFor(long status) { bodyStatus_ = status; }

    // Starts the transfer; `co_await finished()` gives curl's result.
    void start();
    auto finished() const { return done_.wait(); }
    // Ends the transfer now with CURLE_ABORTED_BY_CALLBACK.
    void abort();

    long status() const;
    const QByteArray& body() const { return body_; }
    // errno (or the Windows socket error) of the last failed connect, 0 when none.
    long osError() const;
    // curl's description of a failure.
    std::string errorText(CURLcode code) const;

private:
    friend class CurlLoop;
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    void check(CURLcode code, CURLoption option);
    void finish(CURLcode code);

    CURL* easy_;
    curl_slist* headers_ = nullptr;
    std::vector<curl_slist*> lists_;
    QByteArray requestBody_;
    QByteArray body_;
    std::size_t bodyLimit_;
    long bodyStatus_ = -1;
    bool running_ = false;
    char error_[CURL_ERROR_SIZE] = {};
    async::Completer<CURLcode> done_;
    static inline int live_ = 0;
};

}  // namespace vamu::net
