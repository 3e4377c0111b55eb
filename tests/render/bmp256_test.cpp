/*
 * Checks the 384 by 320 picture of 256 colours on its way to and from a bitmap file, its drawing
 * into 32-bit pixels, and the rules for the files that cache it. The load and save tests start
 * from a generated pattern, alter or cut its file bytes in a temporary folder, and compare the
 * buffers or the FileResult message afterwards. The last tests use real links and folder
 * permissions, because refusing a kept file and remembering one that could not be deleted depend
 * on what the file system answers. The tests share no state and can run in any order.
 */
#include "render/bmp256.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/image_cache.h"
#include "test_support.h"

namespace vorlune {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Two bases below 256 give pictures that differ in every byte, so a test can tell which picture a
// byte came from. The term i / 384 adds the row number: 384 * 13 is 128 modulo 256, so without it
// every second row would be the same and a row mix-up could go unseen.
std::unique_ptr<TBmp256> PatternBmp(std::uint8_t base) {
    auto bmp = std::make_unique<TBmp256>();
    for (size_t i = 0; i < bmp->Palette.size(); ++i) bmp->Palette[i] = static_cast<std::uint8_t>(i * 7 + base);
    for (size_t i = 0; i < bmp->Bits.size(); ++i) bmp->Bits[i] = static_cast<std::uint8_t>(i * 13 + i / 384 + base);
    return bmp;
}

// Overwrites four bytes in place, low byte first as bitmap headers store numbers; the string must
// already reach at + 3.
void Put32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
void Put16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

// The size is 54 header bytes, 1024 palette bytes (256 entries of 4) and 384 * 320 = 122880 pixel
// bytes, 123958 together.
TEST(TBmp256, SaveWritesTheStandardHeadersAndLoadReadsItBack) {
    TempDir dir;
    const auto bmp = PatternBmp(3);
    ASSERT_TRUE(bmp->SaveToFile(dir.file("Map1.bmp")));
    const std::string bytes = ReadFile(dir.file("Map1.bmp"));
    ASSERT_EQ(bytes.size(), 123958u);

    // Numbers are stored low byte first: 36 E4 01 00 is 0x0001E436 = 123958. The colours-used
    // field at offset 46 is written as 0, which the format takes to mean the full 256.
    const unsigned char header[54] = {'B', 'M', 0x36, 0xE4, 0x01, 0x00, 0, 0, 0, 0, 0x36, 0x04, 0,
                                      0,  // file header: size 123958, offset
                                          // 1078
                                      40, 0, 0, 0, 0x80, 0x01, 0, 0, 0x40, 0x01, 0, 0, 1, 0, 8,
                                      0,  // 40, 384, 320, 1 plane, 8 bits
                                      0, 0, 0, 0, 0x00, 0xE0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0,
                                      0,  // no compression, 122880 bytes
                                      0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 54), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 54, bmp->Palette.data(), 1024), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 1078, bmp->Bits.data(), 122880), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Map1.bmp"});  // no temporary file left

    auto back = std::make_unique<TBmp256>();
    ASSERT_TRUE(back->LoadFromFile(dir.file("Map1.bmp")));
    EXPECT_EQ(back->Palette, bmp->Palette);
    EXPECT_EQ(back->Bits, bmp->Bits);
}

// Each case spoils one header field of an otherwise good file, so the refusal can come from that
// field alone. The offsets are those of the file: 14 info header size, 18 width, 22 height
// (negative means top row first), 26 planes, 28 bits per pixel, 30 compression, 46 colours used.
TEST(TBmp256, LoadRefusesOtherShapesAndKeepsItsBuffers) {
    TempDir dir;
    const std::string good = PatternBmp(1)->ToFileBytes();
    struct Case {
        const char* what;
        void (*change)(std::string&);
        const char* message;  // the part after the file name
    } cases[] = {
        {"not BM", [](std::string& s) { s[0] = 'M'; }, " is not a bitmap file."},
        {"colours used 255", [](std::string& s) { Put32(s, 46, 255); }, " can not be used in this application."},
        {"top-down", [](std::string& s) { Put32(s, 22, static_cast<std::uint32_t>(-320)); },
         " can not be used in this application."},
        {"info header 108", [](std::string& s) { Put32(s, 14, 108); }, " can not be used in this application."},
        {"info header 124", [](std::string& s) { Put32(s, 14, 124); }, " can not be used in this application."},
        {"run-length", [](std::string& s) { Put32(s, 30, 1); }, " can not be used in this application."},
        {"24 bits", [](std::string& s) { Put16(s, 28, 24); }, " can not be used in this application."},
        {"two planes", [](std::string& s) { Put16(s, 26, 2); }, " can not be used in this application."},
        {"width 320", [](std::string& s) { Put32(s, 18, 320); }, " can not be used in this application."},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.change(bytes);
        const std::string path = dir.file("bad.bmp");
        WriteFile(path, bytes);
        // Base 9 differs from the file's base 1 in every byte, so even a partly overwritten buffer
        // would show in the comparisons below.
        auto bmp = PatternBmp(9);
        const auto before = PatternBmp(9);
        FileResult r = bmp->LoadFromFile(path);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.message, path + c.message) << c.what;
        EXPECT_EQ(bmp->Palette, before->Palette) << c.what;
        EXPECT_EQ(bmp->Bits, before->Bits) << c.what;
    }
}

TEST(TBmp256, LoadAcceptsTheFieldsItDoesNotLookAt) {
    TempDir dir;
    const auto bmp = PatternBmp(5);
    std::string bytes = bmp->ToFileBytes();
    // An explicit 256 is as good as the 0 that saving writes, while 255 is refused in the test
    // above.
    Put32(bytes, 46, 256);   // colours used 256
    Put32(bytes, 10, 2000);  // pixel offset: the pixels still follow the palette
    Put32(bytes, 2, 1);      // file size
    Put32(bytes, 34, 0);     // image size
    WriteFile(dir.file("a.bmp"), bytes);
    auto back = std::make_unique<TBmp256>();
    ASSERT_TRUE(back->LoadFromFile(dir.file("a.bmp")));
    EXPECT_EQ(back->Bits, bmp->Bits);
    EXPECT_EQ(back->Palette, bmp->Palette);
}

TEST(TBmp256, ReadErrorsGiveTheirOwnTextAndFalse) {
    TempDir dir;
    const auto bmp = PatternBmp(2);
    const std::string bytes = bmp->ToFileBytes();

    // cut off inside the pixels: what arrived is kept
    WriteFile(dir.file("short.bmp"), bytes.substr(0, 1078 + 1000));
    // The cut leaves the 1078 bytes of headers and palette whole and then 1000 pixels. Unlike a
    // refused header, a read error this late has already changed the picture: palette and pixels 0
    // to 999 are the file's, and pixel 1000 still has its value from base 7.
    auto back = PatternBmp(7);
    FileResult r = back->LoadFromFile(dir.file("short.bmp"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("read error"), std::string::npos) << r.message;
    EXPECT_EQ(back->Palette, bmp->Palette);
    EXPECT_EQ(std::memcmp(back->Bits.data(), bmp->Bits.data(), 1000), 0);
    EXPECT_EQ(back->Bits[1000], PatternBmp(7)->Bits[1000]);

    // The cuts fall inside the 14-byte file header (0 to 13), the info header (20, 53) and the
    // palette (500). Even a file too short to hold "BM" must report a read error and not the text
    // for a wrong file type.
    for (size_t cut : {0, 1, 5, 13, 20, 53, 500}) {
        WriteFile(dir.file("tiny.bmp"), bytes.substr(0, cut));
        r = back->LoadFromFile(dir.file("tiny.bmp"));
        EXPECT_FALSE(r) << cut;
        EXPECT_NE(r.message.find("read error"), std::string::npos) << cut << ": " << r.message;
    }

    r = back->LoadFromFile(dir.file("missing.bmp"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(dir.file("missing.bmp")), std::string::npos) << r.message;
}

TEST(TBmp256, SaveIntoAMissingFolderFailsWithAMessage) {
    TempDir dir;
    FileResult r = PatternBmp(1)->SaveToFile(dir.file("no/such/Map1.bmp"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("Map1.bmp"), std::string::npos);
}

TEST(TBmp256, CopyFromCopiesBothBuffers) {
    auto a = PatternBmp(1);
    auto b = PatternBmp(2);
    b->CopyFrom(*a);
    EXPECT_EQ(b->Palette, a->Palette);
    EXPECT_EQ(b->Bits, a->Bits);
}

// The input bytes are blue, green, red and a fourth that is dropped: {1, 2, 3, 9} gives
// 0x02010203, with blue 1 above green 2 above red 3. The top byte is 2 in each result, whatever
// the fourth byte was.
TEST(RGBQuadToColor, PutsRedInTheLowByte) {
    const std::uint8_t blue128[4] = {128, 0, 0, 0}, red255[4] = {0, 0, 255, 0}, mixed[4] = {1, 2, 3, 9};
    EXPECT_EQ(RGBQuadToColor(blue128), 0x02800000u);
    EXPECT_EQ(RGBQuadToColor(red255), 0x020000FFu);
    EXPECT_EQ(RGBQuadToColor(mixed), 0x02010203u);
}

TEST(DrawBmp256, BottomRowIsDrawnAtTheBottom) {
    auto bmp = std::make_unique<TBmp256>();
    for (int i = 0; i < 256; ++i) {
        const ColorWord c = 0x010203u * static_cast<unsigned>(i) & 0xFFFFFF;
        std::memcpy(&bmp->Palette[i * 4], &c, 4);
    }
    // The remainder by 251 makes neighbouring rows differ, so a picture drawn upside down is
    // caught: the bottom-left pixel must use index 0, where the unflipped row 319 would give 319 *
    // 384 % 251 = 8.
    for (size_t i = 0; i < bmp->Bits.size(); ++i) bmp->Bits[i] = static_cast<std::uint8_t>(i % 251);
    std::vector<std::uint32_t> pixels(384 * 320);
    DrawBmp256Pixels(*bmp, reinterpret_cast<std::uint8_t*>(pixels.data()), 384 * 4);
    EXPECT_EQ(pixels[319 * 384 + 0], bmp->Color(bmp->Bits.front()));  // bottom-left
    EXPECT_EQ(pixels[0 * 384 + 383], bmp->Color(bmp->Bits.back()));   // top-right
    EXPECT_EQ(pixels[(319 - 7) * 384 + 5], bmp->Color(bmp->Bits[7 * 384 + 5]));
}

// The folder is expected to end in its slash, and the number is written without padding.
TEST(ImageFileName, NamesTheCacheFileByMapNumber) {
    EXPECT_EQ(ImageFileName("/opt/vorlune/", 12), "/opt/vorlune/Map12.bmp");
    EXPECT_EQ(ImageFileName("/x/", 1), "/x/Map1.bmp");
    EXPECT_EQ(ImageFileName("/x/", -3), "/x/Map-3.bmp");
}

TEST(SaveImageFile, NeverWritesOverAKeptFile) {
    TempDir dir;
    WriteFile(dir.file("Vrl.map"), "tree");
    WriteFile(dir.file("vorlune.ini"), "[MainForm]\r\n");
    WriteFile(dir.file("vorlune.hlp"), "[Help]\r\n");
    const std::vector<TKeptFile> kept{{dir.file("Vrl.map"), "the map file"},
                                      {dir.file("vorlune.ini"), "the settings file"},
                                      {dir.file("vorlune.hlp"), "the help text file"}};
    ASSERT_EQ(::symlink("Vrl.map", dir.file("Map1.bmp").c_str()), 0);
    // A hard link has no target path to follow; only the identity of the file itself shows that
    // Map2.bmp is the settings file.
    ASSERT_EQ(::link(dir.file("vorlune.ini").c_str(), dir.file("Map2.bmp").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("vorlune.hlp").c_str(), dir.file("Map3.bmp").c_str()), 0);
    // This link dangles, as new.ini does not exist. Writing through it would create that file.
    ASSERT_EQ(::symlink("new.ini", dir.file("Map4.bmp").c_str()), 0);
    const auto bmp = PatternBmp(3);
    const struct {
        const char* name;
        const char* refusal;  // null: written
    } cases[] = {
        {"Map1.bmp", "\". It is the map file \""},
        {"Map2.bmp", "\". It is the settings file \""},
        {"Map3.bmp", "\". It is the help text file \""},
        {"Map4.bmp", "\". It is the settings file \""},  // where the settings will be written
        {"Map5.bmp", nullptr},
    };
    // Here the settings path is one not yet written, so there is no existing file to compare with
    // and the link's target has to be matched by name. Only the Map4.bmp case uses this list.
    std::vector<TKeptFile> keptWithNew = kept;
    keptWithNew[1].Path = dir.file("new.ini");
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        const FileResult r = SaveImageFile(*bmp, path, std::string(c.name) == "Map4.bmp" ? keptWithNew : kept);
        if (!c.refusal) {
            EXPECT_TRUE(r) << r.message;
            EXPECT_EQ(ReadFile(path), bmp->ToFileBytes());
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        // Found at position 0, so the message must begin with this text; the rest is left open.
        EXPECT_EQ(r.message.find("Cannot write file \"" + path + c.refusal), 0u) << r.message;
    }
    EXPECT_EQ(ReadFile(dir.file("Vrl.map")), "tree");
    EXPECT_EQ(ReadFile(dir.file("vorlune.ini")), "[MainForm]\r\n");
    EXPECT_EQ(ReadFile(dir.file("vorlune.hlp")), "[Help]\r\n");
    EXPECT_FALSE(FileExists(dir.file("new.ini")));
}

// Follows three paths through Remove and IsStale: one removed and written anew, one that stays but
// can be looked at, and one that can be neither removed nor looked at. Only files that a Remove
// failed to delete are remembered, and how a later file at the path is judged depends on what
// could be learnt of the old one.
TEST(TStaleImageFiles, ForgetsWhatCouldBeRemovedAndKnowsWhatStayed) {
    TempDir dir;
    const std::string path = dir.file("Map2.bmp");
    const std::string other = dir.file("Map3.bmp");
    const std::string unknown = dir.file("sub/Map4.bmp");
    const std::string stale = PatternBmp(1)->ToFileBytes();
    const std::string fresh = PatternBmp(2)->ToFileBytes();
    TStaleImageFiles files;

    files.Remove(path);  // nothing there: no error, nothing to remember
    WriteFile(path, stale);
    EXPECT_FALSE(files.IsStale(path));  // written after the number was given
    files.Remove(path);
    EXPECT_FALSE(FileExists(path));
    WriteFile(path, fresh);
    EXPECT_FALSE(files.IsStale(path));

    WriteFile(other, stale);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    WriteFile(unknown, stale);
    {
        // A process with root's rights ignores the mode bits, so the removals below would succeed
        // and the test would prove nothing.
        test::WithoutPermissionOverride asUser;
        if (!asUser.ok()) GTEST_SKIP() << "file permissions cannot be made to count for this process";
        // Deleting a file needs write permission on its folder, not on the file, so 0555 here
        // blocks it.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);       // nothing can be removed
        // Without the execute bit on the folder, a file inside cannot even be queried, so its
        // identity stays unknown.
        ASSERT_EQ(::chmod(dir.file("sub").c_str(), 0666), 0);  // nor even looked at
        files.Remove(path);
        files.Remove(other);
        files.Remove(unknown);
        ::chmod(dir.file("sub").c_str(), 0755);
        ::chmod(dir.path().c_str(), 0755);
    }
    EXPECT_EQ(ReadFile(path), fresh);
    EXPECT_TRUE(files.IsStale(path));
    EXPECT_TRUE(files.IsStale(other));
    EXPECT_TRUE(files.IsStale(unknown));

    // replaced through a new file: the map's own
    ASSERT_TRUE(WriteFileAtomically(path, PatternBmp(4)->ToFileBytes(), false));
    EXPECT_FALSE(files.IsStale(path));
    // written in place, later
    const std::optional<TFileIdentity> before = FileIdentity(other);
    ASSERT_TRUE(before);
    WriteFile(other, fresh);
    // Writing in place keeps the same file, and both pictures have the same size, so the
    // modification time is what tells them apart. It is moved on by a full second because two
    // quick writes may get the same time; UTIME_OMIT leaves the access time alone.
    struct timespec later[2] = {{0, UTIME_OMIT}, {before->ModifiedSeconds + 1, before->ModifiedNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), later, 0), 0);
    EXPECT_FALSE(files.IsStale(other));
    // nothing could be learnt of it: every file there is taken for it, until
    // the program has written the map's own
    ASSERT_TRUE(WriteFileAtomically(unknown, fresh, false));
    EXPECT_TRUE(files.IsStale(unknown));
    // With no identity on record, a new file cannot clear the mark by itself, so the writer has to
    // call Forget once the map's own picture is in place.
    files.Forget(unknown);
    EXPECT_FALSE(files.IsStale(unknown));
}

}  // namespace
}  // namespace vorlune
