/*
 * Checks COemProfile, the reader for the binary profile file. One test runs the profile builder
 * tool on a text profile and reads its output back; another loads the shipped profile. The rest
 * hand-build bytes with CProfileBytes in the reader's field order: first image, title, splash
 * image, device table text, four flag bytes, then the reserved, owner and second texts. Truncated,
 * lying or randomly damaged input must still return 0 and keep only the fields read before the
 * damage, while a missing file returns -1.
 */
#include "camera/oem_profile.h"

#include <gtest/gtest.h>

#include <random>

#include "profile_bytes.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::CProfileBytes;

TEST(OemProfile, BuilderOutputReadsBackFieldByField) {
    test::TempDir dir;
    // Text format is key = value; images are written as WxH #RRGGBB and each device entry as 16
    // hex digits.
    test::WriteFileBytes(dir / "profile.txt",
                         "# test profile\n"
                         "title = Acme Scan\n"
                         "logo = 5x3 #102030\n"
                         "splash = 2x2 #FFFFFF\n"
                         "device = 3C4DA3E80C456366\n"
                         "device = 177210120C456366\n"
                         "owner_line = yes\n"
                         "reserved = r\n"
                         "owner = Licensed to the county archive\n"
                         "second = two\n");
    const std::string output = (dir / "data.dat").string();
    int status = -1;
    // The builder's path comes from a build-time define and runs through the shell with both
    // arguments quoted.
    test::RunCommand(test::ShellQuote(VELMORA_PROFILE_BUILDER) + " " +
                         test::ShellQuote((dir / "profile.txt").string()) + " " +
                         test::ShellQuote(output),
                     &status);
    ASSERT_EQ(status, 0);

    COemProfile profile;
    ASSERT_EQ(profile.LoadProfile(output), 0);
    EXPECT_EQ(profile.Title(), "Acme Scan");
    ASSERT_EQ(profile.FirstImage().size(), cv::Size(5, 3));
    // #102030 is red 0x10, green 0x20, blue 0x30; stored BGR.
    EXPECT_EQ(profile.FirstImage().at<cv::Vec3b>(2, 4), cv::Vec3b(0x30, 0x20, 0x10));
    EXPECT_EQ(profile.SplashImage().size(), cv::Size(2, 2));
    EXPECT_EQ(profile.DeviceTable(),
              (std::vector<std::string>{"3C4DA3E80C456366", "177210120C456366"}));
    EXPECT_TRUE(profile.ShowOwnerLine());
    EXPECT_EQ(profile.ReservedText(), "r");
    EXPECT_EQ(profile.OwnerText(), "Licensed to the county archive");
    EXPECT_EQ(profile.SecondText(), "two");
}

// A 4-character device entry is not 16 digits, so the builder must exit non-zero and leave no
// output file behind.
TEST(OemProfile, BuilderRefusesABadDeviceEntry) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "profile.txt", "logo = 1x1 #000000\ndevice = 3C4D\n");
    int status = 0;
    test::RunCommand(test::ShellQuote(VELMORA_PROFILE_BUILDER) + " " +
                         test::ShellQuote((dir / "profile.txt").string()) + " " +
                         test::ShellQuote((dir / "data.dat").string()) + " 2>/dev/null",
                     &status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "data.dat"));
}

TEST(OemProfile, ShippedProfileListsTheModelPairsAndTheVirtualCamera) {
    COemProfile profile;
    ASSERT_EQ(profile.LoadProfile(VELMORA_BINARY_DIR "/share/velmora/data.dat"), 0);
    EXPECT_EQ(profile.Title(), "Velmora");
    EXPECT_FALSE(profile.FirstImage().empty());
    // The shipped profile has no splash image.
    EXPECT_TRUE(profile.SplashImage().empty());
    const std::vector<std::string>& table = profile.DeviceTable();
    ASSERT_GE(table.size(), 9u);
    // Every entry must be exactly 16 characters; the last entry's first eight are checked against
    // the virtual camera's ids.
    for (const std::string& entry : table) EXPECT_EQ(entry.size(), 16u) << entry;
    // The virtual camera's default pair comes last, behind every real stand.
    EXPECT_EQ(table.back().substr(0, 8), "3C4D1B2C");
}

TEST(OemProfile, MissingFileFails) {
    COemProfile profile;
    // Only a file that cannot be opened gives -1; damaged contents still give 0.
    EXPECT_EQ(profile.LoadProfile(""), -1);
    EXPECT_EQ(profile.LoadProfile("/nonexistent/data.dat"), -1);
}

// The table text splits on ';': a trailing ';' leaves an empty last entry, and empty text gives no
// entries.
TEST(OemProfile, DeviceTableSplitting) {
    struct Case {
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"3C4DA3E80C456366", {"3C4DA3E80C456366"}},
        {"3C4DA3E80C456366;177210120C456366", {"3C4DA3E80C456366", "177210120C456366"}},
        {"3C4DA3E80C456366;", {"3C4DA3E80C456366", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        COemProfile profile;
        CProfileBytes bytes;
        // A 1x1 image, empty title and a zero-height splash with no width or pixels after it, then
        // the table, where the bytes end.
        bytes.Pixel(1, 2, 3).Text("").Int32(0).Text(c.text);
        ASSERT_EQ(profile.LoadProfileBytes(bytes.Bytes()), 0);
        EXPECT_EQ(profile.DeviceTable(), c.entries) << c.text;
        // Ends after the device table: owner line hidden, texts empty.
        EXPECT_TRUE(profile.Title().empty());
        EXPECT_FALSE(profile.ShowOwnerLine());
        EXPECT_TRUE(profile.OwnerText().empty());
    }
}

TEST(OemProfile, OwnerLineShowsExactlyWhenTheFlagBytesDiffer) {
    for (auto [first, second, shown] :
         {std::tuple{0, 0, false}, {1, 0, true}, {7, 7, false}, {0, 3, true}}) {
        CProfileBytes bytes;
        bytes.Pixel(0, 0, 0).Text("T").Int32(0).Text("3C4DA3E80C456366");
        bytes.Raw(std::string{static_cast<char>(first), static_cast<char>(second), '\0', '\0'});
        // Reserved text is empty, then owner and second, which must read the same whatever the
        // flags.
        bytes.Text("").Text("owner").Text("second");
        COemProfile profile;
        ASSERT_EQ(profile.LoadProfileBytes(bytes.Bytes()), 0);
        EXPECT_EQ(profile.ShowOwnerLine(), shown) << first << "," << second;
        EXPECT_EQ(profile.OwnerText(), "owner");
        EXPECT_EQ(profile.SecondText(), "second");
    }
}

// Lengths that lie: the reader stops at the damaged field and keeps what it
// read before it, without reading past the end or allocating the lie.
TEST(OemProfile, HostileLengthsStopAtTheDamagedField) {
    // First image and title only; cases appended to it break later fields, so the title must
    // survive.
    const std::string goodStart = CProfileBytes().Pixel(1, 2, 3).Text("Title").Bytes();
    struct Case {
        const char* name;
        std::string bytes;
        bool titleRead;
    } cases[] = {
        {"negative image height", CProfileBytes().Int32(-1).Int32(4).Bytes(), false},
        {"image past the end", CProfileBytes().Int32(1000).Int32(1000).Raw("abc").Bytes(), false},
        {"overflowing image product", CProfileBytes().Int32(0x7FFFFFFF).Int32(0x7FFFFFFF).Bytes(),
         false},
        {"negative text length", goodStart + CProfileBytes().Int32(0).Int32(-5).Bytes(), true},
        {"huge text length",
         goodStart + CProfileBytes().Int32(0).Int32(0x7FFFFFFF).Int32(1).Bytes(), true},
        {"splash past the end", goodStart + CProfileBytes().Int32(2).Int32(0x40000000).Bytes(),
         true},
        {"flag bytes cut short",
         goodStart + CProfileBytes().Int32(0).Text("3C4DA3E80C456366").Raw("\1").Bytes(), true},
    };
    for (const Case& c : cases) {
        COemProfile profile;
        // Damage never turns into an error code; only how far the fields were read differs.
        EXPECT_EQ(profile.LoadProfileBytes(c.bytes), 0) << c.name;
        EXPECT_EQ(profile.Title(), c.titleRead ? "Title" : "") << c.name;
        EXPECT_TRUE(profile.OwnerText().empty()) << c.name;
    }
}

TEST(OemProfile, EveryTruncationAndRandomDamageLoadsSafely) {
    CProfileBytes full;
    full.Pixel(9, 8, 7).Text("Velmora").Int32(1).Int32(3);
    // Each 3-pixel row holds 9 bytes, padded to 12.
    full.Raw(std::string(12, '\x55'));  // 1 x 3 splash, one padded row each
    // Flag bytes 1 and 0 differ, so the full load shows the owner line.
    full.Text("3C4DA3E80C456366;177210120C456366").Raw(std::string("\1\0\0\0", 4));
    full.Text("reserved").Text("owner").Text("second");
    const std::string bytes = full.Bytes();
    {
        COemProfile profile;
        ASSERT_EQ(profile.LoadProfileBytes(bytes), 0);
        ASSERT_EQ(profile.SecondText(), "second");
        ASSERT_EQ(profile.SplashImage().size(), cv::Size(3, 1));
    }
    // The second text is the last field, so every shorter prefix, length 0 included, must leave it
    // empty.
    for (size_t length = 0; length < bytes.size(); ++length) {
        COemProfile profile;
        EXPECT_EQ(profile.LoadProfileBytes(std::string_view(bytes).substr(0, length)), 0);
        EXPECT_TRUE(profile.SecondText().empty()) << length;
    }
    // The fixed seed makes the 3000 rounds of four random byte overwrites repeat the same way on
    // every run; each round must only load without failing.
    std::mt19937 random(42);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = bytes;
        for (int flips = 0; flips < 4; ++flips) {
            damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
        }
        COemProfile profile;
        EXPECT_EQ(profile.LoadProfileBytes(damaged), 0);
    }
}

}  // namespace
}  // namespace velmora
