/*
 * Checks which version texts may go into an installer's file name, and the name built from them.
 */
#include "host/facilities/installer.h"

#include <gtest/gtest.h>

#include <string>

namespace vamu::host {
namespace {

TEST(InstallerVersion, AcceptsOnlyShortTextsOfDigitsAndDots) {
    struct Case {
        std::string version;
        bool accepted;
    };
    // Nine characters pass and ten do not. Dots need no digits around them, so ".." passes. The
    // text with a zero byte is given its length, since the literal alone would end at "1" and be
    // accepted.
    const Case cases[] = {
        {"0.1.21", true},    {"9", true},   {"123456789", true},   {"1.2.3.4.5", true},
        {"..", true},        {"", false},   {"1234567890", false}, {"0.1-2", false},
        {"0.1a", false},     {"v1", false}, {"1/2", false},        {"1\\2", false},
        {"../1", false},     {" 1", false}, {"1:2", false},        {std::string("1\0", 2), false},
        {"\xd9\xa1", false},  // a digit of another script
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInstallerVersion(c.version), c.accepted) << '"' << c.version << '"';
    }
}

TEST(InstallerVersion, AcceptedVersionsStayInsideTheFileName) {
    for (const char* version : {"0.1.21", "..", ".", "........."}) {
        // Even ".." cannot climb a folder: it lands between a fixed prefix and suffix, and no
        // separator gets through.
        ASSERT_TRUE(isInstallerVersion(version));
        const std::string name = installerFileName(version);
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
        EXPECT_EQ(name.rfind("Vamunet-Windows-x64-Beta-", 0), 0u) << name;
    }
    EXPECT_EQ(installerFileName("0.1.21"), "Vamunet-Windows-x64-Beta-0.1.21-Setup.exe");
}

}  // namespace
}  // namespace vamu::host
