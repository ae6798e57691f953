// The uplink queries over IP Helper. This file only reads the route table and the interfaces
// into a snapshot; the choice itself is made by chooseUplink.

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before windows.h, and both before the IP Helper headers.
#include <iphlpapi.h>
#include <netioapi.h>
#include <windows.h>

#include <cstring>

#include "host/facilities/uplink.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {
namespace {

// An alias holds at most 256 characters and its terminating zero.
constexpr SIZE_T kAliasUnits = 257;

// The address is held in network order, so the copied bytes keep their written order whatever the
// machine's byte order.
IPv4Bytes bytesOf(const IN_ADDR& address) {
    IPv4Bytes out{};
    std::memcpy(out.data(), &address, out.size());
    return out;
}

std::optional<std::string> aliasOf(const NET_LUID& luid) {
    wchar_t alias[kAliasUnits] = {};
    if (ConvertInterfaceLuidToAlias(&luid, alias, kAliasUnits) != NO_ERROR) {
        return std::nullopt;
    }
    return win::narrow(alias);
}

// Asks the stack which local address it would use to reach the reference through this one
// interface. This is a lookup only and sends nothing. The route is filled in because the call
// requires it, but only the source address is used.
std::optional<IPv4Bytes> sourceTowards(NET_IFINDEX index, const IPv4Bytes& reference) {
    SOCKADDR_INET destination{};
    destination.Ipv4.sin_family = AF_INET;
    std::memcpy(&destination.Ipv4.sin_addr, reference.data(), reference.size());
    MIB_IPFORWARD_ROW2 route{};
    SOCKADDR_INET source{};
    if (GetBestRoute2(nullptr, index, nullptr, &destination, 0, &route, &source) != NO_ERROR ||
        source.si_family != AF_INET) {
        return std::nullopt;
    }
    return bytesOf(source.Ipv4.sin_addr);
}

// The interface facts of one default route; nothing when its entry cannot be read.
std::optional<UplinkInterface> readInterface(const MIB_IPFORWARD_ROW2& row,
                                             const IPv4Bytes& reference) {
    MIB_IPINTERFACE_ROW entry;
    // Sets the row's fields to their defaults and must come before the key fields. Family and LUID
    // then select the entry to read.
    InitializeIpInterfaceEntry(&entry);
    entry.Family = AF_INET;
    entry.InterfaceLuid = row.InterfaceLuid;
    if (GetIpInterfaceEntry(&entry) != NO_ERROR) {
        return std::nullopt;
    }
    UplinkInterface link;
    link.connected = entry.Connected != FALSE;
    link.metric = entry.Metric;
    // A disconnected interface is still reported, but without alias or source. On a connected one
    // either may also be missing, when its own lookup fails.
    if (link.connected) {
        link.alias = aliasOf(row.InterfaceLuid);
        link.source = sourceTowards(row.InterfaceIndex, reference);
    }
    return link;
}

}  // namespace

// Copies the route table into a snapshot and leaves the decision to chooseUplink. The reason is
// written only when the table cannot be read; if no uplink is chosen, `why` is left as it was.
std::optional<std::string> defaultUplink(const IPv4Bytes& reference, FacilityFailure* why) {
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    const DWORD status = GetIpForwardTable2(AF_INET, &table);
    if (status != NO_ERROR || table == nullptr) {
        if (why) {
            *why = FacilityFailure::statusOf("GetIpForwardTable2", status);
        }
        return std::nullopt;
    }
    UplinkSnapshot snapshot;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& row = table->Table[i];
        // Every route goes into the snapshot, not just the default ones.
        UplinkRoute route;
        route.interfaceIndex = row.InterfaceIndex;
        route.prefixLength = row.DestinationPrefix.PrefixLength;
        route.loopback = row.Loopback != FALSE;
        route.nextHop = bytesOf(row.NextHop.Ipv4.sin_addr);
        route.metric = row.Metric;
        snapshot.routes.push_back(route);
        // Only default routes are candidates; their interfaces are read once each.
        if (route.prefixLength == 0 && !route.loopback &&
            snapshot.interfaces.count(route.interfaceIndex) == 0) {
            // Two default routes on interface 12 cause one read. If that read fails, no entry is
            // stored, so the second route tries again.
            if (auto link = readInterface(row, reference)) {
                snapshot.interfaces.emplace(route.interfaceIndex, std::move(*link));
            }
        }
    }
    // The system allocated the table. The snapshot holds copies, so nothing in it points into the
    // freed memory.
    FreeMibTable(table);
    return chooseUplink(snapshot);
}

std::optional<std::string> uplinkForIPv4(const std::string& address, FacilityFailure* why) {
    // Stores the failure if the caller asked for one and returns nothing, so each step below can
    // leave with a single return.
    auto failed = [&](FacilityFailure failure) -> std::optional<std::string> {
        if (why) {
            *why = std::move(failure);
        }
        return std::nullopt;
    };
    const auto parsed = parseDottedIPv4(address);
    if (!parsed) {
        return failed(FacilityFailure::check("dotted IPv4 address"));
    }
    IPAddr destination = 0;
    std::memcpy(&destination, parsed->data(), parsed->size());
    DWORD index = 0;
    NET_LUID luid{};
    if (const DWORD status = GetBestInterface(destination, &index); status != NO_ERROR) {
        return failed(FacilityFailure::statusOf("GetBestInterface", status));
    }
    // The alias lookup takes a LUID, while the best-interface query gives an index, so this step
    // joins the two.
    if (const DWORD status = ConvertInterfaceIndexToLuid(index, &luid); status != NO_ERROR) {
        return failed(FacilityFailure::statusOf("ConvertInterfaceIndexToLuid", status));
    }
    wchar_t alias[kAliasUnits] = {};
    if (const DWORD status = ConvertInterfaceLuidToAlias(&luid, alias, kAliasUnits);
        status != NO_ERROR) {
        return failed(FacilityFailure::statusOf("ConvertInterfaceLuidToAlias", status));
    }
    // The tunnel's own interface is refused as an uplink. The comparison ignores case, -1 marks
    // zero-terminated strings, and equality is CSTR_EQUAL rather than 0. Either refusal lands
    // here, and the choice below picks the matching reason.
    if (alias[0] == L'\0' || CompareStringOrdinal(alias, -1, L"Vamunet", -1, TRUE) == CSTR_EQUAL) {
        return failed(FacilityFailure::check(alias[0] == L'\0' ? "interface alias"
                                                               : "route into the tunnel"));
    }
    // An alias that is not valid UTF-16 becomes an empty text.
    return win::narrow(alias);
}

}  // namespace vamu::host
