#pragma once
// updateBytes: the download of one file of the service's download path as a stream of chunks.
// Each download has its own libcurl handle and connection, which it never lends to another
// transfer and which is closed however the download ends: at the end of the body, on a failure,
// or when the consumer drops the stream early.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/service/service_endpoint.h"

namespace vamu::update {

struct UpdateLimits {
    async::Millis connect{8000};         // TCP and TLS
    async::Millis head{10000};           // from the start to the end of the response head
    async::Millis betweenChunks{20000};  // the longest silence inside the body
};

class UpdateBytes {
public:
    // Starts `GET /downloads/<name>`. `name` is a plain file name (letters, digits, ".", "-").
    UpdateBytes(const tunnel::ServiceEndpoint& service, const std::string& name, std::int64_t limit,
                UpdateLimits limits = {}, async::Clock& clock = async::clock());
    ~UpdateBytes();
    UpdateBytes(const UpdateBytes&) = delete;
    UpdateBytes& operator=(const UpdateBytes&) = delete;

    // The next chunk of the body, none once it ended whole. Fails with FormatError for a status
    // other than 200, an announced length above the limit or a body that outgrows it; with
    // TimeoutError when the head or the next chunk is late; with IoError for the network.
    async::Task<std::optional<QByteArray>> next();

    std::int64_t received() const;

private:
    struct State;
    static async::Task<void> watchFinish(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The whole (small) file.
async::Task<QByteArray> readAll(UpdateBytes& stream);

}  // namespace vamu::update
