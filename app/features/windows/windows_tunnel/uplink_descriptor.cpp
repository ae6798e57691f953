/*
 * Splits the host's uplink text once, in the constructor, so that both source rules answer from
 * the same parsed last part.
 */
#include "app/features/windows/windows_tunnel/uplink_descriptor.h"

#include <algorithm>

namespace vamu::tunnel {

namespace {
// The tunnel interface's own address.
constexpr quint32 kTunnelAddress = (172u << 24) | (30u << 16) | (76u << 8) | 1u;
}  // namespace

UplinkDescriptor::UplinkDescriptor(std::string text) : text_(std::move(text)) {
    threeParts_ = std::count(text_.begin(), text_.end(), '/') == 2;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text becomes the
    // last part.
    last_ = text_.substr(text_.rfind('/') + 1);
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(last_)) &&
        address.protocol() == QAbstractSocket::IPv4Protocol) {
        lastAddress_ = address;
    }
}

std::optional<QHostAddress> UplinkDescriptor::probeSource() const {
    if (!threeParts_ || !lastAddress_) {
        return std::nullopt;
    }
    const quint32 v = lastAddress_->toIPv4Address();
    if (lastAddress_->isLoopback() || lastAddress_->isLinkLocal() || v == 0 ||
        v == kTunnelAddress) {
        return std::nullopt;
    }
    return lastAddress_;
}

std::optional<std::string> UplinkDescriptor::reconnectSource() const {
    if (!lastAddress_) {
        return std::nullopt;
    }
    return last_;
}

}  // namespace vamu::tunnel
