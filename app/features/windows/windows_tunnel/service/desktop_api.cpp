/*
 * Sends HTTPS requests to one service endpoint and returns either a JSON answer or picture bytes,
 * each checked before it is handed over. call and picture both get a transfer with the common
 * options from prepare, add their body and pass it to send. send registers the transfer in
 * inFlight_, waits for it, and turns transport errors and statuses outside 200 to 299 into
 * exceptions. close refuses later sends and aborts the transfers registered at that moment.
 */
#include "app/features/windows/windows_tunnel/service/desktop_api.h"

#include <memory>

#include "app/core/errors/failure.h"
#include "app/core/json/json_reader.h"
#include "app/core/net/curl_transfer.h"
#include "app/features/windows/windows_tunnel/service/image_type.h"
#include "app/features/windows/windows_tunnel/service/transfer_setup.h"

namespace vamu::tunnel {

using Json = nlohmann::ordered_json;
using net::CurlTransfer;

namespace {

struct MimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Mime = std::unique_ptr<curl_mime, MimeFree>;

// Accepts 1 to 16 capital letters, because the text goes into the request line as it stands; "get"
// is refused.
bool plainMethod(const std::string& m) {
    if (m.empty() || m.size() > 16) {
        return false;
    }
    for (char c : m) {
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

std::unique_ptr<CurlTransfer> prepare(const ServiceEndpoint& e, const std::string& path,
                                      std::size_t bodyLimit) {
    // The path is joined straight onto the port, so without the leading slash its text would run
    // into the number. A space would break the request line.
    if (path.empty() || path.front() != '/' || !headerSafe(path) ||
        path.find(' ') != std::string::npos) {
        throw StateError("request path must begin with /");
    }
    auto t = std::make_unique<CurlTransfer>(bodyLimit);
    const std::string url = "https://" + e.host + ":" + std::to_string(e.port) + path;
    t->set(CURLOPT_URL, url.c_str());
    t->set(CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed; its 3xx status then fails the range check in send.
    t->set(CURLOPT_FOLLOWLOCATION, 0L);
    t->set(CURLOPT_USERAGENT, kUserAgent);
    t->set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(e.limits.pageConnect.count()));
    verifyTls(*t, e);
    return t;
}

void addField(curl_mime* mime, const std::string& name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    // libcurl copies the bytes, so the value may be a temporary, and the explicit length lets it
    // contain zero bytes.
    curl_mime_data(part, value.data(), value.size());
}

}  // namespace

DesktopApi::DesktopApi(ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

DesktopApi::~DesktopApi() {
    close();
}

void DesktopApi::close() {
    closed_ = true;
    // Walks a copy, because a send that ends erases its transfer from inFlight_ and would
    // invalidate the iterator.
    for (CurlTransfer* t : std::set(inFlight_)) {
        t->abort();
    }
}

async::Task<QByteArray> DesktopApi::send(CurlTransfer& t) {
    // Checked before registering, so that no transfer starts after close() has made its round of
    // aborts.
    if (closed_) {
        throw StateError("service client closed");
    }
    inFlight_.insert(&t);
    t.start();
    const CURLcode code = co_await t.finished();
    // Has to come before the throws below: the caller owns the transfer and destroys it while
    // unwinding, and close() would then follow a dangling pointer.
    inFlight_.erase(&t);
    if (code != CURLE_OK) {
        std::rethrow_exception(transferFailure(code, t));
    }
    const long status = t.status();
    if (status < 200 || status > 299) {
        throw FormatError("HTTP status " + std::to_string(status));
    }
    co_return t.body();
}

async::Task<Json> DesktopApi::call(std::string path, CallOptions options) {
    Mime mime;  // declared before the transfer, so it outlives it
    auto t = prepare(endpoint_, path, 16u << 20);
    // A body or picture implies POST unless the caller names a method, so a body with "PUT" goes
    // out as PUT.
    std::string method = options.method.value_or(options.body || options.image ? "POST" : "GET");
    if (!plainMethod(method)) {
        throw StateError("bad request method");
    }
    if (options.image) {
        // The type is worked out from the picture's bytes, and it picks both the part's content
        // type and its file name.
        const auto type = imageType(*options.image);
        if (!type) {
            throw FormatError("picture is neither PNG nor JPEG");
        }
        mime.reset(curl_mime_init(t->handle()));
        if (options.body) {
            // Each member of the body becomes a form field. Strings go in bare, since dump() would
            // wrap them in quotes; other values go in as JSON text, such as 5 or true.
            for (const auto& [name, value] : options.body->items()) {
                addField(mime.get(), name,
                         value.is_string() ? value.get<std::string>() : value.dump());
            }
        }
        curl_mimepart* file = curl_mime_addpart(mime.get());
        curl_mime_name(file, "file");
        curl_mime_data(file, options.image->constData(),
                       static_cast<std::size_t>(options.image->size()));
        curl_mime_type(file, type->c_str());
        curl_mime_filename(file, *type == "image/png" ? "image.png" : "image.jpg");
        t->set(CURLOPT_MIMEPOST, mime.get());
    } else if (options.body) {
        t->addHeader("Content-Type: application/json");
        const std::string text = options.body->dump();
        t->setBody(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
    // A GET with a body takes the other branch, since CURLOPT_HTTPGET would turn the transfer back
    // into a request without one. CURLOPT_CUSTOMREQUEST changes only the method word and leaves
    // the body as set.
    if (method == "GET" && !options.body && !options.image) {
        t->set(CURLOPT_HTTPGET, 1L);
    } else if (method != "POST") {
        t->set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    t->addHeader("Accept: application/json");
    const QByteArray bytes = co_await send(*t);
    Json answer = json::readJson(bytes);
    auto success = answer.is_object() ? answer.find("success") : answer.end();
    // A 2xx status is not enough: an answer that is no object, or whose "success" is missing,
    // false or the string "true", is rejected.
    if (success == answer.end() || !success->is_boolean() || !success->get<bool>()) {
        throw FormatError();
    }
    co_return answer;
}

async::Task<QByteArray> DesktopApi::picture(std::string path, Json body) {
    auto t = prepare(endpoint_, path, static_cast<std::size_t>(kMaxImageBytes) + 1);
    t->addHeader("Content-Type: application/json");
    const std::string text = body.dump();
    t->setBody(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    const QByteArray bytes = co_await send(*t);
    // A 2xx answer can still carry something else, such as a JSON message, so the bytes themselves
    // are checked.
    if (!imageType(bytes)) {
        throw FormatError("not a picture");
    }
    co_return bytes;
}

}  // namespace vamu::tunnel
