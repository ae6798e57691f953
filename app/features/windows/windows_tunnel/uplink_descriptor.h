#pragma once
// The host's "defaultUplink" answer, parsed once. The host writes "index/next hop/source": the
// interface index and the raw next hop in decimal, the source address dotted; an empty text
// means there is no uplink. The whole text is what changes are noticed by; its last part is the
// uplink's own address, which two rules read, side by side here.

#include <QHostAddress>
#include <optional>
#include <string>

namespace vamu::tunnel {

class UplinkDescriptor {
public:
    // Any text the host sent; one that is not of the host's form has no source address.
    UplinkDescriptor(std::string text);  // NOLINT: a descriptor is its text

    const std::string& text() const { return text_; }
    // There is no uplink.
    bool empty() const { return text_.empty(); }

    // Where latency probes leave from: the source of a descriptor of exactly three parts, when it
    // is an IPv4 address other than loopback, link-local, 0.0.0.0 or the tunnel's own address
    // (a probe from there would go through the tunnel).
    std::optional<QHostAddress> probeSource() const;
    // What the pinned reconnect binds to: the last part as it stands, when it is any IPv4
    // address.
    std::optional<std::string> reconnectSource() const;

    bool operator==(const UplinkDescriptor& other) const { return text_ == other.text_; }

private:
    std::string text_;
    bool threeParts_ = false;
    std::string last_;
    std::optional<QHostAddress> lastAddress_;  // the last part, when it is an IPv4 address
};

}  // namespace vamu::tunnel
