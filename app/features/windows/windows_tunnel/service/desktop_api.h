#pragma once
// The client of the service pages (announcements, inbox, support chat): ordinary HTTPS to the
// service's name with an 8-second connect limit, no pinned fallback. One per controller; closing
// it aborts what is still in flight.

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"

namespace vamu::net {
class CurlTransfer;
}

namespace vamu::tunnel {

struct CallOptions {
    std::optional<nlohmann::ordered_json> body;
    // A PNG or JPEG picture: the body becomes multipart form data with a "file" part.
    std::optional<QByteArray> image;
    // "GET", "POST", "PATCH" ...; by default GET without a body and POST with one.
    std::optional<std::string> method;
};

class DesktopApi {
public:
    explicit DesktopApi(ServiceEndpoint endpoint);
    ~DesktopApi();
    DesktopApi(const DesktopApi&) = delete;
    DesktopApi& operator=(const DesktopApi&) = delete;

    // The answer object, which must carry "success": true (else FormatError). A status outside
    // 200-299 fails; an image that is neither PNG nor JPEG fails before anything is sent.
    async::Task<nlohmann::ordered_json> call(std::string path, CallOptions options);
    // POSTs `body` and returns the answer's bytes, which must be a PNG or JPEG picture.
    async::Task<QByteArray> picture(std::string path, nlohmann::ordered_json body);
    // Aborts every call in flight; later calls fail with StateError.
    void close();

private:
    async::Task<QByteArray> send(net::CurlTransfer& transfer);

    ServiceEndpoint endpoint_;
    bool closed_ = false;
    std::set<net::CurlTransfer*> inFlight_;
};

}  // namespace vamu::tunnel
