/*
 * Converts text between UTF-8 and CP932 both ways and checks what replaces bytes or characters
 * without a counterpart, and the flag that reports the loss.
 */
#include "platform/cp932.h"

#include <gtest/gtest.h>

namespace vorlune {
namespace {

TEST(Cp932, JapaneseTextRoundTrips) {
    const std::string utf8 = "全体マップ ～ｶﾅ ①";
    const std::string cp932 = Utf8ToCp932(utf8);
    // Five characters of two bytes each make these ten bytes.
    EXPECT_EQ(cp932.substr(0, 10), "\x91\x53\x91\xcc\x83\x7d\x83\x62\x83\x76");
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);
    EXPECT_TRUE(RepresentableInCp932(utf8));
}

TEST(Cp932, BadBytesAndMissingCharactersNeverFail) {
    // The literals are split before B, which would otherwise be read as another hex digit. The
    // final 0x81 is a lead byte whose second byte is missing.
    EXPECT_EQ(Cp932ToUtf8("A\xFF"
                          "B\x81"),
              "A\xEF\xBF\xBD"
              "B\xEF\xBF\xBD");
    bool lossless = true;
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80z", &lossless), "a?z");  // an emoji has no CP932 form
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Utf8ToCp932("a\xC3z", &lossless), "a?z");  // broken UTF-8
    EXPECT_FALSE(lossless);
    EXPECT_FALSE(RepresentableInCp932("한국어"));
}

}  // namespace
}  // namespace vorlune
