// libFuzzer target: one datagram of rtnetlink answers through the readers of the host's uplink
// queries: the walk over the datagram, routes (multipath too), links and route lookups. The
// first byte says whether the answers are to a dump; the rest is the datagram, exactly as long
// as given, so a read past its end is caught.
// fuzz-source: host/facilities/linux/rtnetlink_linux.cpp
// fuzz-source: host/facilities/facility_failure.cpp
// fuzz-seeds: fuzz/seeds/rtnetlink

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/facilities/linux/rtnetlink_linux.h"

using namespace vamu::host::rtnl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool dump = data[0] & 1;
    const std::size_t length = size - 1;
    // operator new aligns for any fundamental type, as the socket's buffer is aligned.
    const std::unique_ptr<char[]> datagram(new char[length == 0 ? 1 : length]);
    std::memcpy(datagram.get(), data + 1, length);
    std::vector<Route> routes;
    std::size_t answers = 0;
    const Batch batch = readBatch(datagram.get(), length, 1, dump, [&](const nlmsghdr& h) {
        ++answers;
        readRoute(h, routes);
        if (auto link = readLink(h)) {
            if (link->second.name.size() > h.nlmsg_len) {
                std::abort();  // a name is never longer than the message that carried it
            }
        }
        (void)readLookup(h);
    });
    if (!dump && batch == Batch::more && answers > 0) {
        std::abort();  // a single answer ends the exchange
    }
    return 0;
}
