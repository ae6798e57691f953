// The stack's checksum against the byte-wise reference of the tests, and lwIP's own calls
// reaching it.
#include "windows-awg/stack/checksum.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lwip/inet_chksum.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "windows-awg/tests/test_support.h"

extern "C" u16_t lwip_standard_chksum(const void* dataptr, int len);

namespace vamu::awg::testing {
namespace {

// The reference sums big-endian words; the folded sum is in the machine's order.
std::uint16_t reference(const std::uint8_t* p, std::size_t n) {
    const std::uint16_t network = foldSum(wordSum(p, n));
    std::uint16_t native;
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(network >> 8),
                                   static_cast<std::uint8_t>(network)};
    std::memcpy(&native, bytes, 2);
    return native;
}

TEST(Checksum, FoldedSumMatchesTheReferenceAtEveryLengthAndAlignment) {
    std::vector<std::uint8_t> random(1600);
    std::uint32_t seed = 7;
    for (auto& b : random) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    // All ones sums to the all-ones form; zeros to zero; a carry out of every word at once.
    std::vector<std::uint8_t> ones(1600, 0xff), zeros(1600, 0), high(1600, 0x80);
    for (const std::vector<std::uint8_t>* data : {&random, &ones, &zeros, &high}) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            for (std::size_t length = 0; length + offset <= data->size();
                 length += 1 + length / 64) {
                const std::uint8_t* p = data->data() + offset;
                ASSERT_EQ(foldedSum({p, length}), reference(p, length))
                    << "offset " << offset << ", length " << length;
            }
        }
    }
}

TEST(Checksum, TheLargestPacketDoesNotOverflow) {
    const std::vector<std::uint8_t> ones(65535, 0xff);
    EXPECT_EQ(foldedSum(ones), reference(ones.data(), ones.size()));
}

// lwIP calls its checksum routine through its PLT; the program's definition must be the one
// the dynamic linker hands out, or lwIP keeps its own slow loop unnoticed. This binary links
// the definition because it names it; the program must export it too, which only the build's
// --undefined brings about.
TEST(Checksum, LwipsCallsReachTheStacksChecksum) {
    FILE* symbols = ::popen("nm -D --defined-only " VAMU_AWG_EXE, "r");
    ASSERT_NE(symbols, nullptr);
    std::string listing;
    char line[512];
    while (std::fgets(line, sizeof line, symbols)) {
        listing += line;
    }
    ASSERT_EQ(::pclose(symbols), 0);
    EXPECT_NE(listing.find(" T lwip_standard_chksum\n"), std::string::npos);

    void* bound = ::dlsym(RTLD_DEFAULT, "lwip_standard_chksum");
    EXPECT_EQ(bound, reinterpret_cast<void*>(&lwip_standard_chksum));
    Dl_info where{};
    ASSERT_NE(::dladdr(bound, &where), 0);
    Dl_info self{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&reference), &self), 0);
    EXPECT_STREQ(where.dli_fname, self.dli_fname);
    std::vector<std::uint8_t> packet(1421);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<std::uint8_t>(i * 7);
    }
    // inet_chksum lives in lwIP and complements what its routine returns.
    EXPECT_EQ(inet_chksum(packet.data(), static_cast<u16_t>(packet.size())),
              static_cast<std::uint16_t>(~reference(packet.data(), packet.size())));
}

}  // namespace
}  // namespace vamu::awg::testing
