// The manifest's rules, the version order and the app configuration's newer-build notice.

#include "app/features/windows/windows_update/windows_release.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::update {
namespace {

using Json = nlohmann::ordered_json;

// 64 hexadecimal digits, the shortest and longest form a digest may have.
const std::string kDigest(64, 'a');

// Well formed by default. The parameters are Json and not plain C++ types so that a test can pass
// a value of the wrong type, such as a text for the size.
Json manifest(Json version, Json bytes = 1024, Json digest = kDigest) {
    return Json{{"platform", "windows-x64"},
                {"channel", "beta"},
                {"version", std::move(version)},
                {"sha256", std::move(digest)},
                {"bytes", std::move(bytes)}};
}

// 9.20 gives 9 × 10000 + 20 = 90020 and 9.3 gives 90003. The cases without a number cover leading
// zeros, parts longer than four digits, missing parts, signs, spaces and a second dot.
TEST(VersionOrder, MinorIsAWholeNumber) {
    struct Case {
        const char* version;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"9.20", 90020},           {"9.3", 90003},
        {"9.100", 90100},          {"1.0", 10000},
        {"9999.9999", 99999999},   {"10.0", 100000},
        {"09.20", std::nullopt},   {"9.020", std::nullopt},
        {"9.00", std::nullopt},    {"0.1", std::nullopt},
        {"10000.1", std::nullopt}, {"9.10000", std::nullopt},
        {"9", std::nullopt},       {"9.", std::nullopt},
        {".1", std::nullopt},      {"9.2.1", std::nullopt},
        {"9.2a", std::nullopt},    {"+9.2", std::nullopt},
        {"9.-2", std::nullopt},    {"", std::nullopt},
        {" 9.2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionNumber(c.version), c.number) << c.version;
    }
    // Read as decimal fractions, 9.3 would come after 9.20; these two lines fix the order of whole
    // minor numbers.
    EXPECT_LT(*versionNumber("9.3"), *versionNumber("9.20"));
    EXPECT_LT(*versionNumber("9.20"), *versionNumber("9.100"));
}

// The running version is 9.20, so that version itself is not newer. 1.9999 becomes 19999, below
// 90020: a large minor never outweighs the major.
TEST(WindowsReleaseParse, NewerReleasesOnly) {
    struct Case {
        const char* version;
        bool newer;
    } cases[] = {{"9.20", false}, {"9.3", false},  {"9.19", false}, {"1.9999", false},
                 {"9.21", true},  {"9.100", true}, {"10.0", true},  {"9999.0", true}};
    for (const Case& c : cases) {
        const auto release = WindowsRelease::parse(manifest(c.version));
        EXPECT_EQ(release.has_value(), c.newer) << c.version;
        if (release) {
            EXPECT_EQ(release->version, c.version);
            EXPECT_EQ(release->bytes, 1024);
        }
    }
    EXPECT_EQ(WindowsRelease::parse(manifest("9.21"))->filename(),
              "Vamunet-Windows-x64-Beta-9.21-Setup.exe");
}

TEST(WindowsReleaseParse, UpperCaseDigestIsStoredLower) {
    // Mixed case on purpose: digits and lower-case letters must pass through unchanged while A to
    // F are converted.
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789ABCDEF";
    const auto release = WindowsRelease::parse(manifest("9.21", 1, upper));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->sha256, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
}

// Both ends of the range are accepted: 1 byte and 200 × 1024 × 1024 = 209715200 bytes.
TEST(WindowsReleaseParse, SizeBounds) {
    EXPECT_EQ(WindowsRelease::parse(manifest("9.21", 1))->bytes, 1);
    EXPECT_EQ(WindowsRelease::parse(manifest("9.21", 209715200))->bytes, 209715200);
    // 1024.0 is refused although its value is whole, because the JSON library holds it as a
    // floating-point number. The last value is the largest unsigned 64-bit number, which would
    // turn into -1 if it were read as signed.
    for (const Json& bytes : {Json(0), Json(209715201), Json(-1), Json(1024.0), Json(1.5),
                              Json("1024"), Json(nullptr), Json(18446744073709551615ull)}) {
        EXPECT_THROW(WindowsRelease::parse(manifest("9.21", bytes)), FormatError) << bytes.dump();
    }
}

// Every broken member fails, also when the version would not be newer, and the first broken
// member in the order platform, channel, version, sha256, bytes is the one named.
TEST(WindowsReleaseParse, EachWrongMemberFailsInOrder) {
    // `named` is a piece of the expected message, not always the key: a wrong platform or channel
    // is reported by the value that was required.
    struct Case {
        const char* key;
        Json value;  // null: the member is removed
        const char* named;
    } cases[] = {
        {"platform", "windows-x86", "windows-x64"},
        {"platform", "Windows-x64", "windows-x64"},
        {"platform", nullptr, "platform"},
        {"channel", "stable", "beta"},
        {"channel", 1, "channel"},
        {"version", "09.30", "version"},
        {"version", "9.030", "version"},
        {"version", 9.3, "version"},
        {"version", nullptr, "version"},
        {"sha256", std::string(63, 'a'), "digest"},
        {"sha256", std::string(65, 'a'), "digest"},
        {"sha256", std::string(63, 'a') + "g", "digest"},
        {"sha256", nullptr, "sha256"},
        {"bytes", nullptr, "bytes"},
    };
    for (const Case& c : cases) {
        // 9.20 is not newer than the running build, so a parse that compared versions before
        // checking every member would return none here instead of failing.
        for (const char* version : {"9.21", "9.20"}) {
            Json m = manifest(version);
            if (c.value.is_null()) {
                m.erase(c.key);
            } else {
                m[c.key] = c.value;
            }
            // A later member broken as well must not be the one reported.
            if (std::string(c.key) != "bytes") {
                // Zero is below the smallest size. If bytes were tested too early, the message
                // would name it and the search for `named` would fail.
                m["bytes"] = 0;
            }
            try {
                WindowsRelease::parse(m);
                // Reached only when parse returned, that is, when the broken manifest got through.
                ADD_FAILURE() << c.key << " " << c.value.dump() << " was accepted";
            } catch (const FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
                    << c.key << ": " << e.what();
            }
        }
    }
    // Valid JSON whose top level is not an object must fail with the same error type, not with one
    // of the JSON library's own.
    for (const Json& notObject : {Json::array(), Json("x"), Json(nullptr)}) {
        EXPECT_THROW(WindowsRelease::parse(notObject), FormatError);
    }
}

// The running build is 9, so 10 is the smallest number announced. 1e3 is far greater but is read
// as a floating-point number, and so does not count.
TEST(WindowsUpdate, OnlyAnIntegerAboveTheRunningBuild) {
    struct Case {
        const char* config;
        bool announced;
    } cases[] = {
        {R"({"windowsLatestBuild": 10})", true},    {R"({"windowsLatestBuild": 9})", false},
        {R"({"windowsLatestBuild": "10"})", false}, {R"({"windowsLatestBuild": 10.5})", false},
        {R"({"windowsLatestBuild": 10.0})", false}, {R"({"windowsLatestBuild": -10})", false},
        {R"({"windowsLatestBuild": null})", false}, {R"({})", false},
        {R"({"windowsLatestBuild": 1e3})", false},
    };
    for (const Case& c : cases) {
        // Parsed from text, because the reader decides whether a number is an integer or a
        // floating-point value.
        EXPECT_EQ(windowsUpdate(Json::parse(c.config)), c.announced) << c.config;
    }
    // Unlike the manifest, a configuration of the wrong shape just gives no notice and throws
    // nothing.
    EXPECT_FALSE(windowsUpdate(Json::array()));
}

}  // namespace
}  // namespace vamu::update
