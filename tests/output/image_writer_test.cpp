/*
 * Tests the capture writers WriteJpeg, WriteBilevelTiff and SavePages, which take SystemSettings
 * (format number, colour mode, resolution, JPEG quality) and a base name, and return the final
 * path or paths. Headers are checked byte by byte for JPEG and through libtiff tags for TIFF. The
 * tests also cover the extension each format and colour pair gets, the _NN suffix for several
 * pages, and the -N suffix that keeps earlier files. Each failure (unsupported image, missing
 * folder, full disk) must return no path, give a reason, and leave the folder as it was.
 * FileSizeLimit makes writes stop part-way, as a full disk would.
 */
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <opencv2/imgcodecs.hpp>

#include "output/image_writer.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

// Blue follows x and green follows y, both wrapping past 255 (x=300 gives 44); red is fixed at
// 200, so a channel swap changes colours.
cv::Mat ColourPage(int width = 320, int height = 200) {
    cv::Mat page(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            page.at<cv::Vec3b>(y, x) = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                        static_cast<uint8_t>(200)};
        }
    }
    return page;
}

// The two resolutions differ, 300 and 200, so a swapped pair shows.
SystemSettings Settings(int format, int color) {
    SystemSettings s;
    s.imgFormat = format;
    s.color = static_cast<ColorMode>(color);
    s.xDpi = 300;
    s.yDpi = 200;
    s.jpgQuality = 90;
    return s;
}

// The folder holds exactly these names (no temporary or stray files).
void ExpectFolderHolds(const fs::path& folder, std::set<std::string> names) {
    // An exact set comparison, so any leftover temporary file fails the check.
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, names);
}

TEST(WriteJpeg, ColourPageCarriesQualityColoursAndDensity) {
    TempDir dir;
    const cv::Mat page = ColourPage();
    // The base name has no extension and contains non-ASCII characters and a space; ".jpg" is
    // appended.
    const std::string path = WriteJpeg(Settings(0, 0), (dir / "页 1").string(), page);
    ASSERT_EQ(path, (dir / "页 1.jpg").string());

    const std::string bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 20u);
    // JFIF APP0 layout: "JFIF\0" at byte 6, the unit at 13, and the big-endian x and y densities
    // at 14 and 16.
    ASSERT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(bytes[13], 1) << "density unit: dots per inch";
    EXPECT_EQ((static_cast<uint8_t>(bytes[14]) << 8) | static_cast<uint8_t>(bytes[15]), 300);
    EXPECT_EQ((static_cast<uint8_t>(bytes[16]) << 8) | static_cast<uint8_t>(bytes[17]), 200);

    // Blue-green-red rows reach the encoder in their order: the decoded
    // colours match, not swapped.
    const cv::Mat decoded = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), page.size());
    // The mean absolute error per channel must stay under 3; a red/blue swap would give errors
    // near 100 or more.
    EXPECT_LT(cv::norm(decoded, page, cv::NORM_L1) / page.total() / 3, 3.0);
}

TEST(WriteJpeg, GreyPageIsOneComponent) {
    TempDir dir;
    cv::Mat grey(50, 60, CV_8UC1, cv::Scalar(77));
    const std::string path = WriteJpeg(Settings(0, 1), (dir / "g").string(), grey);
    const cv::Mat decoded = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.channels(), 1);
    // JPEG is lossy, so one level of error is allowed.
    EXPECT_NEAR(decoded.at<uint8_t>(10, 10), 77, 1);
}

TEST(WriteJpeg, FailuresLeaveNothingUnderTheFinalName) {
    TempDir dir;
    const SystemSettings s = Settings(0, 0);
    // A two-channel image is not accepted, so the empty path is the failure result.
    cv::Mat twoChannels(10, 10, CV_8UC2, cv::Scalar(1, 2));
    EXPECT_EQ(WriteJpeg(s, (dir / "two").string(), twoChannels), "");
    EXPECT_EQ(WriteJpeg(s, (dir / "missing" / "x").string(), ColourPage()), "");

    // A full disk mid-file: the size limit stops the write part-way.
    std::string full, tif;
    {
        // Without an active limit, the writes would succeed and the test would prove nothing.
        test::FileSizeLimit limit(2000);
        ASSERT_TRUE(limit.Active());
        full = WriteJpeg(s, (dir / "full").string(), ColourPage(800, 600));
        cv::Mat noise(1000, 1000, CV_8UC1);
        cv::randu(noise, 0, 256);  // compresses badly, so it surely passes the limit
        // The same base name as the JPEG, so its file is the one that must not remain.
        tif = WriteBilevelTiff(s, (dir / "full").string(), noise);
    }
    EXPECT_EQ(full, "");
    EXPECT_EQ(tif, "");
    // Neither the final files nor any partial or temporary files remain.
    ExpectFolderHolds(dir.Path(), {});
}

// Every field starts at 0, so a tag libtiff cannot read stays 0 and fails its check.
struct TiffTags {
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t compression = 0, photometric = 0, bits = 0, fillOrder = 0;
    float xRes = 0, yRes = 0;
    tstrip_t strips = 0;
};

TiffTags ReadTags(const std::string& path) {
    TiffTags t;
    // A file that cannot be opened yields all-zero tags.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return t;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &t.length);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tiff, TIFFTAG_FILLORDER, &t.fillOrder);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &t.xRes);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &t.yRes);
    t.strips = TIFFNumberOfStrips(tiff);
    TIFFClose(tiff);
    return t;
}

TEST(WriteBilevelTiff, GroupFourOneStripWhiteIsZeroPaddedToBytes) {
    TempDir dir;
    // 1001 columns are not a multiple of 8, so padding applies.
    cv::Mat page(40, 1001, CV_8UC1, cv::Scalar(255));
    page.at<uint8_t>(3, 0) = 124;   // dark: black
    page.at<uint8_t>(3, 1) = 125;   // not dark: white
    page.at<uint8_t>(5, 1000) = 0;  // last real column
    SystemSettings s = Settings(4, 2);
    const std::vector<std::string> paths = SavePages(s, {page}, (dir / "bw").string());
    ASSERT_EQ(paths, std::vector<std::string>{(dir / "bw.tif").string()});

    const TiffTags tags = ReadTags(paths[0]);
    // 1001 is rounded up to 1008, the next multiple of 8 (126 bytes per row).
    EXPECT_EQ(tags.width, 1008u);
    EXPECT_EQ(tags.length, 40u);
    EXPECT_EQ(tags.rowsPerStrip, 40u);
    EXPECT_EQ(tags.strips, 1u);
    EXPECT_EQ(tags.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tags.photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(tags.bits, 1);
    EXPECT_EQ(tags.fillOrder, FILLORDER_MSB2LSB);
    EXPECT_FLOAT_EQ(tags.xRes, 300);
    EXPECT_FLOAT_EQ(tags.yRes, 200);

    const cv::Mat decoded = cv::imread(paths[0], cv::IMREAD_GRAYSCALE);
    // imread maps black to 0 and white to 255.
    ASSERT_EQ(decoded.cols, 1008);
    EXPECT_EQ(decoded.at<uint8_t>(3, 0), 0);
    EXPECT_EQ(decoded.at<uint8_t>(3, 1), 255);
    EXPECT_EQ(decoded.at<uint8_t>(5, 1000), 0);
    EXPECT_EQ(decoded.at<uint8_t>(5, 1007), 255) << "padding columns are white";
}

TEST(WriteBilevelTiff, ResolutionBelowOneMeans96) {
    TempDir dir;
    SystemSettings s = Settings(0, 2);
    // Only xDpi is set to 0, yet both tags must read 96 while yDpi stays 200.
    s.xDpi = 0;
    const std::string path =
        WriteBilevelTiff(s, (dir / "r").string(), cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)));
    const TiffTags tags = ReadTags(path);
    EXPECT_FLOAT_EQ(tags.xRes, 96);
    EXPECT_FLOAT_EQ(tags.yRes, 96);
}

TEST(SavePages, WriterAndExtensionFollowFormatAndColour) {
    struct Case {
        int format;
        int color;
        const char* extension;
    };
    const Case cases[] = {
        {0, 0, ".jpg"}, {0, 1, ".jpg"}, {0, 2, ".tif"}, {1, 0, ".BMP"},
        {1, 2, ".BMP"}, {2, 0, ".jpg"}, {2, 2, ".jpg"}, {3, 1, ".PNG"},
        {4, 0, ".TIF"}, {4, 2, ".tif"}, {5, 0, ".GIF"}, {5, 2, ".GIF"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Colour mode 0 gets the colour page; the other modes get a grey one.
        const cv::Mat page = c.color == 0 ? ColourPage() : cv::Mat(30, 40, CV_8UC1, cv::Scalar(0));
        const auto paths = SavePages(Settings(c.format, c.color), {page}, (dir / "p").string());
        ASSERT_EQ(paths.size(), 1u) << c.format << "/" << c.color;
        EXPECT_EQ(paths[0], (dir / "p").string() + c.extension);
        // Exactly one file is left, so no intermediate file remains.
        ExpectFolderHolds(dir.Path(), {std::string("p") + c.extension});
        EXPECT_FALSE(cv::imread(paths[0], cv::IMREAD_UNCHANGED).empty()) << paths[0];
    }
}

TEST(SavePages, SeveralPagesGetNumberedSuffixesInOrder) {
    TempDir dir;
    std::vector<cv::Mat> pages;
    // Row counts 10, 11 and 12 tell the pages apart when read back.
    for (int i = 0; i < 3; ++i) pages.emplace_back(10 + i, 10, CV_8UC3, cv::Scalar(i, i, i));
    const auto paths = SavePages(Settings(3, 0), pages, (dir / "base").string());
    ASSERT_EQ(paths.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The zero-padded index comes before the extension: base_00, base_01, base_02.
        EXPECT_EQ(paths[i], (dir / ("base_0" + std::to_string(i) + ".PNG")).string());
        EXPECT_EQ(cv::imread(paths[i]).rows, 10 + i);
    }
}

TEST(SavePages, GifHoldsJpegDataAndLeavesNoJpg) {
    TempDir dir;
    const auto paths = SavePages(Settings(5, 0), {ColourPage()}, (dir / "g").string());
    ASSERT_EQ(paths.size(), 1u);
    const std::string bytes = ReadFileBytes(paths[0]);
    // The GIF-named file starts with the JPEG SOI marker, and no .jpg file is left beside it.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(fs::exists(dir / "g.jpg"));
}

TEST(SavePages, UnwritablePagesAreLeftOutWithTheirReason) {
    TempDir dir;
    for (int format = 0; format <= 5; ++format) {
        std::vector<std::string> failures;
        // The folder is missing; the reason is the base name followed by the system error text.
        const auto paths = SavePages(Settings(format, 0), {ColourPage()},
                                     (dir / "nowhere" / "p").string(), &failures);
        EXPECT_TRUE(paths.empty()) << format;
        ASSERT_EQ(failures.size(), 1u) << format;
        EXPECT_EQ(failures[0], "p: No such file or directory") << format;
    }
    std::vector<std::string> failures;
    // A width of 70000 is beyond what JPEG can store, so that case must fail with its own reason.
    EXPECT_TRUE(SavePages(Settings(0, 1), {cv::Mat(3, 70000, CV_8UC1, cv::Scalar(9))},
                          (dir / "long").string(), &failures)
                    .empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("beyond JPEG's 65535-pixel limit"), std::string::npos)
        << failures[0];
}

// A capture never replaces a file: a taken name gets the next free suffix,
// page by page, and the older file stays as it was.
TEST(SavePages, ACaptureNeverReplacesAFile) {
    TempDir dir;
    test::WriteFileBytes(dir / "p.jpg", "an earlier capture");
    test::WriteFileBytes(dir / "p-1.jpg", "and another");
    // p.jpg and p-1.jpg are taken, so the capture goes to p-2.jpg.
    EXPECT_EQ(SavePages(Settings(0, 0), {ColourPage()}, (dir / "p").string()),
              std::vector<std::string>{(dir / "p-2.jpg").string()});
    EXPECT_EQ(ReadFileBytes(dir / "p.jpg"), "an earlier capture");
    EXPECT_EQ(ReadFileBytes(dir / "p-1.jpg"), "and another");

    const std::vector<cv::Mat> two = {ColourPage(), ColourPage()};
    // The first call takes b_00.PNG and b_01.PNG, so the second call adds -1 to each page name.
    SavePages(Settings(3, 0), two, (dir / "b").string());
    EXPECT_EQ(
        SavePages(Settings(3, 0), two, (dir / "b").string()),
        (std::vector<std::string>{(dir / "b_00-1.PNG").string(), (dir / "b_01-1.PNG").string()}));
}

// A full disk part-way through any format: no path is reported, the reason
// says so, and nothing is left behind (the codec writer once reported a
// cut-off BMP whose header claimed megabytes as written).
TEST(SavePages, AFullDiskFailsEveryFormatAndLeavesNothing) {
    cv::Mat noise(600, 800, CV_8UC3);
    cv::randu(noise, 0, 256);  // compresses badly, so every format passes the limit
    cv::Mat noiseGrey;
    // A grey version from the blue channel, for colour mode 2.
    cv::extractChannel(noise, noiseGrey, 0);
    for (int format = 0; format <= 5; ++format) {
        for (const int colour : {0, 2}) {
            TempDir dir;
            std::vector<std::string> paths, failures;
            {
                // A 4000-byte cap; the scope ends it before the folder is checked.
                test::FileSizeLimit limit(4000);
                ASSERT_TRUE(limit.Active());
                paths = SavePages(Settings(format, colour), {colour == 0 ? noise : noiseGrey},
                                  (dir / "p").string(), &failures);
            }
            EXPECT_TRUE(paths.empty()) << format << "/" << colour;
            ASSERT_EQ(failures.size(), 1u) << format << "/" << colour;
            // The reason carries the system's text for an oversized file.
            EXPECT_EQ(failures[0], "p: File too large") << format << "/" << colour;
            ExpectFolderHolds(dir.Path(), {});
        }
    }
}

}  // namespace
}  // namespace velmora
