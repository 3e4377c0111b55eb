/*
 * Checks the settings file class against real files in temporary folders, comparing whole files
 * byte for byte where a write is tested. Names and values pass through the calls as UTF-8 while
 * the file holds CP932, which is why expected bytes appear as hex escapes. Reading is also checked
 * against DecodedReader, a slow model that decodes every line before it searches. The last test
 * gives both readers the same random bytes and requires equal answers, so a change to the reading
 * rules has to be made in the model too.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <optional>
#include <random>

#include "platform/cp932.h"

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
    // ImageFile was written after [Tree] existed, yet it lands under FontName: a new key goes to
    // the end of its own section, ahead of the blank line before the next header. A replaced line
    // takes the spelling of the key from the call, here fontsize, while the header keeps the
    // spelling it was created with.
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

    // One bad character spoils a number: 12z gives the default 5, not 12. A leading $ means
    // hexadecimal, so $1F is 16 + 15 = 31. A bool is true for 2 as well as for 1, and a line that
    // starts with a semicolon is a comment, so k is not found.
    WriteFile(dir.file("bad.ini"), "[A]\r\nx=abc\r\ny=12z\r\nz=$1F\r\nb=2\r\nq=\"quoted\"\r\n; k=9\r\n");
    TIniFile bad(dir.file("bad.ini"));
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
    EXPECT_EQ(ini.ReadString("Help", "Text", "").size(), 2047u);
}

TEST(IniFile, AWriteThatFailsSaysSoWithTheFileName) {
    TempDir dir;
    // The folders above the file do not exist, and the write must report that instead of creating
    // them.
    TIniFile ini(dir.file("no/such/folder/x.ini"));
    FileResult r = ini.WriteInteger("A", "b", 1);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("x.ini"), std::string::npos);
}

TEST(IniFile, AWriteChangesOnlyTheLineOfItsKey) {
    TempDir dir;
    const std::string path = dir.file("v.ini");
    // bytes that are no valid code page 932 (0x81 0x20, 0xFD), a LF-only line,
    // a comment and no line end at the very end: all kept as they are
    const std::string before =
        "; comment \x81\x20\r\n"
        "[MainForm]\r\n"
        "Left=10\r\n"
        "Font=\x81\x20\xFD\n"
        "\r\n"
        "[Tree]\r\n"
        "Top=5";
    // The field after holds the whole expected file, so a change to any other line fails the case.
    // The text before ends in "Top=5" without a line end: a key added behind it first needs a CR
    // LF to close that line, and a new section needs a blank line as well. Replacing Top itself
    // adds no line end.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"mainform", "LEFT", "12",
         "; comment \x81\x20\r\n[MainForm]\r\nLEFT=12\r\nFont=\x81\x20\xFD\n\r\n[Tree]\r\nTop=5"},
        {"MainForm", "Width", "300",
         "; comment \x81\x20\r\n[MainForm]\r\nLeft=10\r\nFont=\x81\x20\xFD\nWidth=300\r\n\r\n[Tree]\r\nTop=5"},
        {"Tree", "Height", "7", before + "\r\nHeight=7\r\n"},
        {"Tree", "Top", "6", "; comment \x81\x20\r\n[MainForm]\r\nLeft=10\r\nFont=\x81\x20\xFD\n\r\n[Tree]\r\nTop=6"},
        {"View3D", "ThetaX", "30", before + "\r\n\r\n[View3D]\r\nThetaX=30\r\n"},
    };
    for (const auto& c : cases) {
        // Starting from the same bytes keeps one case from building on the write of another.
        WriteFile(path, before);
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.key;
        EXPECT_EQ(ReadFile(path), c.after) << c.section << "/" << c.key;
        EXPECT_EQ(ini.ReadString(c.section, c.key, ""), c.value);
    }
}

TEST(IniFile, ASettingsFileThatCannotBeReadIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("v.ini");
    WriteFile(path, "[MainForm]\r\nLeft=10\r\nTop=20\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);  // writable, but not readable
    // A process running as root could read the file whatever its mode, and the write would then
    // succeed, so the test counts only where permissions apply.
    test::WithoutPermissionOverride asUser;
    if (!asUser.ok()) GTEST_SKIP() << "file permissions cannot be made to count for this process";
    TIniFile ini(path);
    FileResult r = ini.WriteInteger("MainForm", "Left", 11);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    ::chmod(path.c_str(), 0600);
    // A writer that took the unreadable file for an empty one would have left only Left=11 here,
    // and Top would be lost.
    EXPECT_EQ(ReadFile(path), "[MainForm]\r\nLeft=10\r\nTop=20\r\n");
}

// The reader as the settings file was first read: every line decoded, then
// searched. The reader now walks the raw bytes and decodes only what it
// returns; on any file it must answer the same.
struct DecodedReader {
    // Strips spaces and tabs only. A carriage return in the middle of a line is kept as part of
    // the name or value.
    static std::string Trim(const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
        while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
        return s.substr(b, e - b);
    }
    // Compares byte by byte, which folds ASCII letters only. In the C locale the bytes of a
    // multi-byte UTF-8 character pass through tolower unchanged, so such characters must match
    // exactly.
    static bool Same(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
    // Gives the name of a header line, or nullopt for any other line. The first ']' closes the
    // name and the rest is ignored, so " [ A ]x" names "A". "[]" is a header with an empty name,
    // which differs from being no header at all.
    static std::optional<std::string> Section(const std::string& line) {
        const std::string t = Trim(line);
        if (t.size() < 2 || t[0] != '[' || t.find(']') == std::string::npos) return std::nullopt;
        return Trim(t.substr(1, t.find(']') - 1));
    }
    // the entries (key, value) of the first section named `section`
    static std::vector<std::pair<std::string, std::string>> Entries(const std::string& bytes,
                                                                    const std::string& section) {
        std::vector<std::string> lines;
        for (size_t pos = 0; pos < bytes.size();) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Decoding comes after the split and after the carriage return is gone, so a lone lead
            // byte at the end of a line cannot swallow the line end or join the next line.
            lines.push_back(Cp932ToUtf8(line));
            pos = end + 1;
        }
        std::vector<std::pair<std::string, std::string>> entries;
        // Only the first section with the name counts; a later one of the same name is never
        // merged in.
        size_t i = 0;
        while (i < lines.size() && !(Section(lines[i]) && Same(*Section(lines[i]), section))) ++i;
        // The first ++i steps over the header itself. If the section was not found, i is already
        // lines.size(), the loop does not run and the result is empty.
        for (++i; i < lines.size() && !Section(lines[i]); ++i) {
            const std::string t = Trim(lines[i]);
            if (t.empty() || t[0] == ';' || t.find('=') == std::string::npos) continue;
            // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c", and "=v" is
            // an entry with an empty key.
            entries.emplace_back(Trim(t.substr(0, t.find('='))), Trim(t.substr(t.find('=') + 1)));
        }
        return entries;
    }
    static std::string Read(const std::string& bytes, const std::string& section, const std::string& key) {
        for (auto [k, v] : Entries(bytes, section)) {
            if (!Same(k, key)) continue;
            // One pair of quotes is removed, and blanks inside it stay because nothing trims
            // again. The length check keeps a single quote character from being taken for both
            // ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            size_t chars = 0, i = 0;
            for (; i < v.size(); ++i) {
                // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx
                // and are skipped. The loop stops at the first byte of the character after the
                // last one allowed, so the cut never splits a character.
                if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && chars++ == kMaxIniValueLength) break;
            }
            return v.substr(0, i);
        }
        return "(default)";
    }
};

TEST(IniFile, ReadsAnyFileAsDecodingEveryLineWould) {
    TempDir dir;
    const std::string path = dir.file("x.ini");
    // pieces of lines that meet the reader's edge cases: brackets as second
    // bytes (ゾ 83 5D, ー 81 5B), lead bytes before ASCII, lone lead bytes,
    // bytes CP932 does not use, blanks, quotes, comments, names in any case
    const std::vector<std::string> pieces = {
        "[",    "]",        "=",        " ",        "\t",       ";",    "\"",       "\r",         "\n",
        "\r\n", "\x83\x5D", "\x81\x5B", "\x82\xA0", "\x85\x5D", "\x82", "\x81\x20", "\xFD",       "\x80",
        "\xA1", "Help",     "hElP",     "Key",      "KEY",      "ゾ",   "a",        "[Help]\r\n", "Key=v\r\n"};
    // No mix of the pieces can spell ヘルプ, so it covers the name that is never found, while the
    // empty name can match "[]" or "=v". The ゾ here is found in a file through the bytes 83 5D,
    // not through the UTF-8 piece.
    const std::vector<std::string> names = {"Help", "Key", "ゾ", "a", "", "Help]", "ヘルプ"};
    // The fixed seed makes each round the same on every run, so a round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
        WriteFile(path, bytes);
        const TIniFile ini(path);
        for (const std::string& section : names) {
            std::vector<std::string> keys;
            for (const auto& entry : DecodedReader::Entries(bytes, section)) keys.push_back(entry.first);
            ASSERT_EQ(ini.ReadSection(section), keys) << "round " << round << " section " << section;
            for (const std::string& key : names) {
                // No piece contains a parenthesis, so "(default)" can only mean that the key was
                // not found.
                ASSERT_EQ(ini.ReadString(section, key, "(default)"), DecodedReader::Read(bytes, section, key))
                    << "round " << round << " " << section << "/" << key;
            }
        }
    }
}

}  // namespace
}  // namespace vorlune
