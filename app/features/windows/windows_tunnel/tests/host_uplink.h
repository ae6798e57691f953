#pragma once
// Uplink descriptors as the host writes them, made by the host's own writer: a stand-in host
// can then only answer "defaultUplink" the way the real one does (the next hop as its raw
// value in decimal, not dotted).

#include <cstdint>
#include <string>

#include "host/facilities/uplink_selection.h"

namespace vamu::tunnel {

inline std::string hostUplink(std::uint32_t interfaceIndex, const char* nextHop,
                              const char* source) {
    return host::uplinkDescriptor(interfaceIndex, *host::parseDottedIPv4(nextHop),
                                  *host::parseDottedIPv4(source));
}

}  // namespace vamu::tunnel
