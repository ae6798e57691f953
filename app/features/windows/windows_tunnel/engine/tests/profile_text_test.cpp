/*
 * Pins how the text helpers for profile links decode base64 and percent escapes and recognise
 * UTF-8. The two decoders throw FormatError on bad input, while the UTF-8 check answers with a
 * bool.
 */
#include "app/features/windows/windows_tunnel/engine/profile_text.h"

#include <gtest/gtest.h>

#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

TEST(LenientBase64, AcceptsWhatShareLinksWrite) {
    EXPECT_EQ(lenientBase64("aGk/Pz8="), "hi???");
    EXPECT_EQ(lenientBase64("aGk_Pz8"), "hi???");     // URL-safe, padding left off
    EXPECT_EQ(lenientBase64("aGk_Pz8%3D"), "hi???");  // padding percent-escaped
    EXPECT_EQ(lenientBase64("YQ"), "a");
    EXPECT_EQ(lenientBase64("YQ="), "a");
    EXPECT_EQ(lenientBase64(""), "");
}

TEST(LenientBase64, RefusesWhatIsNotBase64) {
    // A lone "Y" carries 6 bits, too few for a byte. "YWJj" is already a full group of four, so
    // the pad after it is one too many.
    for (const char* text : {"YQ===", "Y", "YQ==YQ==", "a b=", "YQ*", "%zz", "YWJj="}) {
        EXPECT_THROW(lenientBase64(text), FormatError) << text;
    }
}

TEST(PercentDecode, UndoesEscapesAndRefusesBrokenOnes) {
    // A plus sign stays a plus sign and does not become a space, and hex digits may be in either
    // case.
    EXPECT_EQ(percentDecode("a%3Ab%2fc+d"), "a:b/c+d");
    EXPECT_THROW(percentDecode("50%"), FormatError);
    EXPECT_THROW(percentDecode("%4"), FormatError);
    EXPECT_THROW(percentDecode("%g1"), FormatError);
}

TEST(Utf8, TellsWellFormedTextFromBrokenBytes) {
    EXPECT_TRUE(isUtf8("Yangon \xe1\x80\x99\xe1\x80\xbc"));
    EXPECT_FALSE(isUtf8("\xff"));
    EXPECT_FALSE(isUtf8("\xc0\xaf"));      // overlong "/"
    EXPECT_FALSE(isUtf8("\xed\xa0\x80"));  // surrogate
    EXPECT_FALSE(isUtf8("\xe1\x80"));      // cut short
}

}  // namespace
}  // namespace vamu::tunnel
