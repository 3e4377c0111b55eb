#include "platform/help_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <random>
#include <set>

#include "platform/cp932.h"
#include "test_support.h"
#include "ui/auxiliary/help_topics.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kNotFound(kHelpNotFound);

// A help text file as the program ships it: CP932 with CR LF.
std::string HelpFileBytes(const std::string& utf8Text) { return Utf8ToCp932(utf8Text); }

TEST(HelpText, LowerCaseCrMarksALineBreakAndNothingElseDoes) {
    EXPECT_EQ(ExpandHelpLineBreaks("一行目。<cr>二行目。"), "一行目。\r\n二行目。");
    EXPECT_EQ(ExpandHelpLineBreaks("<cr>a<cr><cr>b<cr>"), "\r\na\r\n\r\nb\r\n");
    EXPECT_EQ(ExpandHelpLineBreaks("A<CR>B<Cr>C<cR>D< cr>E<cr"), "A<CR>B<Cr>C<cR>D< cr>E<cr");
    EXPECT_EQ(ExpandHelpLineBreaks("<<cr>cr>>"), "<\r\ncr>>");  // a replacement makes no new mark
    EXPECT_EQ(ExpandHelpLineBreaks(""), "");
}

TEST(HelpText, MissingFileSectionOrKeyGiveTheNotFoundText) {
    TempDir dir;
    const TIniFile none(dir.file("none.hlp"));
    EXPECT_EQ(ReadHelpText(none, "Help", "HelpMode"), kNotFound);

    WriteFile(dir.file("vorlune.hlp"),
              HelpFileBytes("[Help]\r\nHelpMode=ヘルプ<cr>モード\r\n\r\n[MainForm]\r\nLabelMag=倍率\r\n"));
    const TIniFile help(dir.file("vorlune.hlp"));
    EXPECT_EQ(ReadHelpText(help, "help", "HELPMODE"), "ヘルプ<cr>モード");  // names without regard to case
    EXPECT_EQ(ReadHelpText(help, "MainForm", "LabelMag"), "倍率");
    EXPECT_EQ(ReadHelpText(help, "MainForm", "LabelSpan"), kNotFound);
    EXPECT_EQ(ReadHelpText(help, "View3D", "Image3D"), kNotFound);
    EXPECT_EQ(ReadHelpText(help, "Help", "LabelMag"), kNotFound);  // a key of another section
}

TEST(HelpText, AValueIsCutAfter2047Characters) {
    TempDir dir;
    std::string value;
    for (int i = 0; i < 1100; ++i) value += "あい";  // 2200 characters, 4400 bytes in CP932
    WriteFile(dir.file("vorlune.hlp"), HelpFileBytes("[Help]\r\nIntro1=" + value + "\r\n"));
    const std::string text = ReadHelpText(TIniFile(dir.file("vorlune.hlp")), "Help", "Intro1");
    std::string expected;
    for (int i = 0; i < 2047; ++i) expected += i % 2 == 0 ? "あ" : "い";
    EXPECT_EQ(text, expected);
}

// ---- Hostile files: each lookup ends, with the not-found text or what the
// bytes say, and never crashes.

TEST(HelpText, AnEmptyFileOrBinaryGarbageHasNoTexts) {
    TempDir dir;
    const TIniFile help(dir.file("vorlune.hlp"));
    WriteFile(dir.file("vorlune.hlp"), "");
    EXPECT_EQ(ReadHelpText(help, "Help", "HelpMode"), kNotFound);

    std::mt19937 random(11);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    WriteFile(dir.file("vorlune.hlp"), garbage);
    for (const THelpTopic& topic : kHelpTopics) {
        EXPECT_EQ(ReadHelpText(help, std::string(topic.Section), std::string(topic.Key)), kNotFound) << topic.Key;
    }

    // garbage with a real entry in it: the entry is found, bytes and all
    WriteFile(dir.file("vorlune.hlp"),
              garbage.substr(0, 5000) + "\r\n[Help]\r\nHelpMode=\x01\x7F\xFF\x80ok\r\n" + garbage.substr(5000, 5000));
    EXPECT_EQ(ReadHelpText(help, "Help", "HelpMode"),
              "\x01\x7F"
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "ok");
}

TEST(HelpText, InvalidCodePage932BytesBecomeReplacementCharacters) {
    TempDir dir;
    // a lead byte before a byte that cannot follow it, a lone lead byte at the
    // end of the value, and a byte CP932 does not use
    WriteFile(dir.file("vorlune.hlp"),
              "[Help]\r\nHelpMode=a\x82\x20"
              "b\xFD\x82\r\nIntro1=\x82\xA0\r\n");
    const TIniFile help(dir.file("vorlune.hlp"));
    EXPECT_EQ(ReadHelpText(help, "Help", "HelpMode"), "a\xEF\xBF\xBD b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(ReadHelpText(help, "Help", "Intro1"), "あ");  // the next line is untouched
}

TEST(HelpText, ATenMegabyteLineIsReadWithoutTrouble) {
    TempDir dir;
    const std::string huge(10 << 20, 'x');
    const TIniFile help(dir.file("vorlune.hlp"));
    // as a value: cut to its first 2047 characters
    WriteFile(dir.file("vorlune.hlp"), "[Help]\r\nIntro2=" + huge + "\r\nIntro3=end\r\n");
    EXPECT_EQ(ReadHelpText(help, "Help", "Intro2"), huge.substr(0, 2047));
    EXPECT_EQ(ReadHelpText(help, "Help", "Intro3"), "end");
    // as a header that never closes, and as a line of double-byte characters,
    // five megabytes each, so that the three stay within kMaxIniFileSize
    std::string kana;
    for (int i = 0; i < (5 << 19); ++i) kana += "\x83\x5D";  // ゾ: its second byte is ']'
    WriteFile(dir.file("vorlune.hlp"),
              "[" + huge.substr(0, 5 << 20) + "\r\n[" + kana + "\r\n[Help]\r\nIntro3=" + kana + "\r\n");
    EXPECT_EQ(ReadHelpText(help, "Help", "Intro3").size(), 2047u * 3);  // ゾ is three bytes in UTF-8
    EXPECT_EQ(ReadHelpText(help, "Help", "Intro1"), kNotFound);
}

TEST(HelpText, AHeaderWithoutItsClosingBracketOpensNoSection) {
    TempDir dir;
    WriteFile(dir.file("vorlune.hlp"), "[MainForm]\r\nLabelMag=mag\r\n[Help\r\nHelpMode=lost\r\n");
    const TIniFile help(dir.file("vorlune.hlp"));
    EXPECT_EQ(ReadHelpText(help, "Help", "HelpMode"), kNotFound);
    EXPECT_EQ(ReadHelpText(help, "MainForm", "HelpMode"), "lost");  // the line stays in the section before
    EXPECT_EQ(ReadHelpText(help, "MainForm", "LabelMag"), "mag");
}

TEST(HelpText, APipeOrAFolderInTheFilesPlaceReadsAsNoFile) {
    TempDir dir;
    test::HangGuard guard;
    // a named pipe would block a reader that opened it until someone writes
    ASSERT_EQ(::mkfifo(dir.file("pipe.hlp").c_str(), 0600), 0);
    EXPECT_EQ(ReadHelpText(TIniFile(dir.file("pipe.hlp")), "Help", "HelpMode"), kNotFound);
    ASSERT_EQ(::mkdir(dir.file("folder.hlp").c_str(), 0700), 0);
    EXPECT_EQ(ReadHelpText(TIniFile(dir.file("folder.hlp")), "Help", "HelpMode"), kNotFound);
}

TEST(HelpText, AFileOver16MiBReadsAsNoFile) {
    TempDir dir;
    const std::string path = dir.file("vorlune.hlp");
    const std::pair<size_t, std::string> cases[] = {{kMaxIniFileSize, "text"}, {kMaxIniFileSize + 1, kNotFound}};
    for (const auto& [size, expected] : cases) {
        WriteFile(path, "[Help]\r\nHelpMode=text\r\n");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk is spent
        ::close(fd);
        EXPECT_EQ(ReadHelpText(TIniFile(path), "Help", "HelpMode"), expected) << size;
    }
}

TEST(HelpText, FindsASectionBehindAHundredThousandHeadersOfOtherCharacters) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += i % 2 == 0 ? "[\x82\xA0]\r\n" : "[\x82\xA0\x82\xA2]\r\n";  // あ, あい
    bytes += "[\xFA\x5B]\r\nKey=because\r\n";              // ∵, which CP932 also has as 81 E6
    bytes += "[\x82\xA0\x82\xA2\x82\xA4]\r\nKey=aiu\r\n";  // あいう
    bytes += "[help]\r\nHelpMode=found\r\n";
    WriteFile(dir.file("vorlune.hlp"), bytes);
    const TIniFile help(dir.file("vorlune.hlp"));
    const std::pair<std::string, std::string> cases[] = {
        {"Help", "found"},       {"∵", "because"},
        {"あいう", "aiu"},       {"あい", kNotFound},  // the first section of a name is the one read, here an empty one
        {"ＨＥＬＰ", kNotFound},                       // full-width letters are other characters
        {"あいうえ", kNotFound},
    };
    for (const auto& [section, expected] : cases) {
        EXPECT_EQ(ReadHelpText(help, section, section == "Help" ? "HelpMode" : "Key"), expected) << section;
    }
}

TEST(HelpText, NamesOfDoubleByteCharactersAreMatchedAsTheyDecode) {
    TempDir dir;
    // "ゾ" is 83 5D and "ー" 81 5B: a bracket byte inside a character is no bracket
    WriteFile(dir.file("x.ini"),
              HelpFileBytes("[ゾーン]\r\nキー=値1\r\n[ゾ]x]\r\nKey=値2\r\n[A]\r\n  key  =  \"値3\"  \r\n"));
    const TIniFile ini(dir.file("x.ini"));
    EXPECT_EQ(ini.ReadString("ゾーン", "キー", "-"), "値1");
    EXPECT_EQ(ini.ReadString("ゾ", "Key", "-"), "値2");  // the first real ']' closes the name
    EXPECT_EQ(ini.ReadString("A", "KEY", "-"), "値3");
    EXPECT_EQ(ini.ReadString("ゾーン", "キ", "-"), "-");
    EXPECT_EQ(ini.ReadSection("ゾーン"), std::vector<std::string>{"キー"});
}

// ---- The help text file that ships with the program.

TEST(ShippedHelpFile, HasATextForEveryKeyInCodePage932WithCrLf) {
    const std::string path = VORLUNE_HELP_FILE;
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path;

    // the whole file decodes and encodes back to the same bytes: no character
    // is lost or replaced on the way
    const std::string text = Cp932ToUtf8(bytes);
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp932(text, &lossless), bytes);
    EXPECT_TRUE(lossless);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
    }

    const TIniFile help(path);
    std::map<std::string, std::set<std::string>> keysOf;
    for (const THelpTopic& topic : kHelpTopics) {
        const std::string section(topic.Section), key(topic.Key);
        keysOf[section].insert(key);
        const std::string value = help.ReadString(section, key, "");
        EXPECT_FALSE(value.empty()) << section << "/" << key;
        // under the 2047 of the reader even as bytes, as the platform's reader counts
        EXPECT_LT(Utf8ToCp932(value).size(), kMaxIniValueLength) << section << "/" << key;
        // the line-break mark is written in lower case only
        std::string lower = value;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t marks = 0, exact = 0;
        for (size_t at = lower.find("<cr>"); at != std::string::npos; at = lower.find("<cr>", at + 1)) ++marks;
        for (size_t at = value.find("<cr>"); at != std::string::npos; at = value.find("<cr>", at + 1)) ++exact;
        EXPECT_EQ(marks, exact) << section << "/" << key;
    }
    // and no key the program never asks for (a misspelt one would be lost)
    for (const auto& [section, keys] : keysOf) {
        for (const std::string& key : help.ReadSection(section))
            EXPECT_EQ(keys.count(key), 1u) << section << "/" << key;
    }
}

}  // namespace
}  // namespace vorlune
