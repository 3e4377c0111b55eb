/*
 * Drives TIniFile against real files in a fresh folder, checking the raw bytes written as well as
 * the values read back. The file holds code page 932 text with CRLF line ends, while callers pass
 * and receive the strings as written here. Reads fall back to the caller's default when a value is
 * absent or malformed.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniFile, WritesGoToTheFileAtOnceInTheOrderWritten) {
    TempDir dir;
    TIniFile ini(dir.file("vorlune.ini"));
    ASSERT_TRUE(ini.WriteInteger("MainForm", "FontSize", 10));
    EXPECT_EQ(ReadFile(dir.file("vorlune.ini")), "[MainForm]\r\nFontSize=10\r\n");
    ASSERT_TRUE(ini.WriteString("MainForm", "FontName", "ＭＳ Ｐゴシック"));
    ASSERT_TRUE(ini.WriteInteger("Tree", "Left", -4));
    ASSERT_TRUE(ini.WriteBool("mainform", "ImageFile", false));  // names match without regard to case
    ASSERT_TRUE(ini.WriteInteger("MAINFORM", "fontsize", 12));   // replaced where it stands
    // A replaced key takes the spelling of the last write, while the section keeps its first one.
    // ImageFile was written after [Tree] existed, yet goes to the end of its own section.
    EXPECT_EQ(ReadFile(dir.file("vorlune.ini")),
              "[MainForm]\r\nfontsize=12\r\nFontName=\x82l\x82r \x82o\x83S\x83V\x83\x62\x83N\r\nImageFile=0\r\n"
              "\r\n[Tree]\r\nLeft=-4\r\n");
    EXPECT_EQ(ini.ReadSection("MainForm"), (std::vector<std::string>{"fontsize", "FontName", "ImageFile"}));
    EXPECT_EQ(ini.ReadString("mainFORM", "FONTNAME", "x"), "ＭＳ Ｐゴシック");
    EXPECT_EQ(ini.ReadInteger("Tree", "Left", 0), -4);
    EXPECT_FALSE(ini.ReadBool("MainForm", "ImageFile", true));

    // a change made by someone else is seen at once: nothing is cached
    WriteFile(dir.file("vorlune.ini"), "[Tree]\nLeft = 33 \n");
    EXPECT_EQ(ini.ReadInteger("Tree", "Left", 0), 33);
}

TEST(IniFile, MissingOrBadValuesGiveTheDefault) {
    TempDir dir;
    TIniFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.ReadInteger("MainForm", "Left", 7), 7);
    EXPECT_TRUE(ini.ReadBool("MainForm", "ZoomPrmDlg", true));
    EXPECT_EQ(ini.ReadString("MainForm", "FontName", "dflt"), "dflt");

    WriteFile(dir.file("bad.ini"), "[A]\r\nx=abc\r\ny=12z\r\nz=$1F\r\nb=2\r\nq=\"quoted\"\r\n; k=9\r\n");
    TIniFile bad(dir.file("bad.ini"));
    // Trailing text spoils the whole number, so 12z gives the default and not 12. A dollar sign
    // marks hexadecimal: $1F is 16 + 15 = 31.
    EXPECT_EQ(bad.ReadInteger("A", "x", 5), 5);
    EXPECT_EQ(bad.ReadInteger("A", "y", 5), 5);
    EXPECT_EQ(bad.ReadInteger("A", "z", 5), 31);
    EXPECT_TRUE(bad.ReadBool("A", "b", false));
    EXPECT_EQ(bad.ReadString("A", "q", ""), "quoted");
    EXPECT_EQ(bad.ReadString("A", "k", "none"), "none");
}

TEST(IniFile, ValuesHoldAtMost2047Characters) {
    TempDir dir;
    TIniFile ini(dir.file("h.ini"));
    WriteFile(dir.file("h.ini"), "[Help]\r\nText=" + std::string(3000, 'a') + "\r\n");
    // A value that is too long is cut, not replaced by the default.
    EXPECT_EQ(ini.ReadString("Help", "Text", "").size(), 2047u);
}

TEST(IniFile, AWriteThatFailsSaysSoWithTheFileName) {
    TempDir dir;
    TIniFile ini(dir.file("no/such/folder/x.ini"));
    FileResult r = ini.WriteInteger("A", "b", 1);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("x.ini"), std::string::npos);
}

}  // namespace
}  // namespace vorlune
