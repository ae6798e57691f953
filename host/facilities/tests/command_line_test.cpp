/*
 * Pins how switches are found in the arguments, what is passed on to the elevated copy, and how
 * raw argv bytes become UTF-8 texts.
 */
#include <gtest/gtest.h>

#include "host/facilities/command_line.h"
#include "host/facilities/elevation.h"

namespace vamu::host {
namespace {

TEST(CommandLine, SwitchesAreFoundAsSubstringsOfTheLine) {
    EXPECT_TRUE(commandLineHas({"--startup"}, kStartupSwitch));
    EXPECT_TRUE(commandLineHas({"x", "--startup-now"}, kStartupSwitch));
    EXPECT_TRUE(commandLineHas({"a--vamu-preview-smokeb"}, kSmokeSwitch));
    // A switch split over two arguments does not count, so they are not joined without a
    // separator.
    EXPECT_FALSE(commandLineHas({"--start", "up"}, kStartupSwitch));
    EXPECT_FALSE(commandLineHas({}, kSmokeSwitch));
}

TEST(CommandLine, OnlyStartupIsForwardedToTheElevatedCopy) {
    EXPECT_EQ(elevatedParameters(true), "--startup");
    EXPECT_EQ(elevatedParameters(false), "");
}

TEST(CommandLine, ArgumentsThatAreNotUtf8BecomeEmptyTexts) {
    char program[] = "host";
    char good[] = "\xe1\x80\x99\xe1\x80\xbc";  // Burmese letters
    char overlong[] = "\xc0\xaf";
    char surrogate[] = "\xed\xa0\x80";
    char truncated[] = "ok\xe1\x80";
    char plain[] = "--startup";
    char* argv[] = {program, good, overlong, surrogate, truncated, plain};
    // The program name is dropped. A bad argument keeps its place as an empty text, and even the
    // readable "ok" before the cut-off sequence is lost.
    EXPECT_EQ(entryArguments(6, argv),
              (std::vector<std::string>{good, "", "", "", "--startup"}));
}

}  // namespace
}  // namespace vamu::host
