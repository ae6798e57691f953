// libFuzzer target: datagrams arriving at devices that have a session with their peer. The
// first byte picks plain WireGuard (where comparisons guide the fuzzer to the indices and
// sizes) or every obfuscation feature at once.
#include <cstdint>

#include "windows-awg/tests/test_support.h"

namespace {

const std::string kExtra =
    "jc=2\njmin=10\njmax=20\ns1=5\ns2=6\ns3=7\ns4=8\nh1=100-200\nh2=300\nh3=400\nh4=500-600\n"
    "random_trailers=true\nheader_protection_key=" +
    std::string(64, '3') + "\n";

vamu::awg::testing::DevicePair* makePair(const std::string& extra) {
    auto* p = new vamu::awg::testing::DevicePair(extra, extra);
    p->a->sendInner(vamu::awg::testing::ipv4Packet("10.0.0.2", "10.0.0.1", "session"));
    p->pump();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vamu::awg::testing::DevicePair* pairs[2] = {makePair(""), makePair(kExtra)};
    if (size == 0) {
        return 0;
    }
    vamu::awg::testing::DevicePair* pair = pairs[data[0] & 1];
    std::vector<std::uint8_t> datagram(data + 1, data + size);
    pair->b->receiveOuter(datagram, pair->endpointA);
    pair->a->receiveOuter(datagram, pair->endpointB);
    pair->wireA.outbox.clear();
    pair->wireB.outbox.clear();
    pair->innerA.clear();
    pair->innerB.clear();
    return 0;
}
