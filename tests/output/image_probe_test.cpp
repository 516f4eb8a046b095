/*
 * Tests ProbeImageFile, which reads format, size, page count and a problem code from a file's
 * header without decoding it, and the pixel limit that the probe shares with ReadImageFile,
 * ImageFilePageCount and ReadImageFilePage. SetBigEndian and SetLittleEndian patch small real
 * files so their headers claim 30000 x 30000 pixels, and the readers must refuse those files
 * before decoding. SetImagePixelLimit changes process-wide state, so the TIFF test sets it back
 * with 0, which the test checks restores the default.
 */
#include <tiffio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "output/image_file.h"
#include "output/image_limits.h"
#include "output/image_pages.h"
#include "output/image_probe.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Writes the low width bytes of value, most significant first: 30000 at width 2 gives 0x75 0x30.
void SetBigEndian(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
}
// Least significant first: 30000 at width 4 gives 0x30 0x75 0x00 0x00.
void SetLittleEndian(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The size in the header of every format the station meets, read without
// decoding: small files of each format read right, and the same files with
// their header claiming 30000 x 30000 pixels are refused before any pixel
// is decoded, by the probe and by the readers themselves.
TEST(ImageProbe, ReadsTheSizeFromTheHeaderAndRefusesImageBombs) {
    TempDir dir;
    const cv::Mat image(30, 40, CV_8UC3, cv::Scalar(10, 120, 230));
    struct Case {
        const char* name;
        const char* format;
        // Writes the claimed size into the file's header.
        void (*claim)(std::string& bytes, uint32_t width, uint32_t height);
    };
    const Case cases[] = {
        {"a.png", "PNG",
         [](std::string& b, uint32_t w, uint32_t h) {
             // PNG's IHDR width sits at byte 16 and height at byte 20: the 8-byte signature, then
             // the 4-byte chunk length and 4-byte type.
             SetBigEndian(b, 16, w, 4);
             SetBigEndian(b, 20, h, 4);
         }},
        {"a.jpg", "JPEG",
         [](std::string& b, uint32_t w, uint32_t h) {
             // SOF0 stores the height before the width, each 2 bytes big-endian.
             const size_t sof = b.find("\xFF\xC0");
             SetBigEndian(b, sof + 5, h, 2);
             SetBigEndian(b, sof + 7, w, 2);
         }},
        {"a.bmp", "BMP",
         [](std::string& b, uint32_t w, uint32_t h) {
             // The BMP info header holds the width at byte 18 and the height at byte 22,
             // little-endian.
             SetLittleEndian(b, 18, w, 4);
             SetLittleEndian(b, 22, h, 4);
         }},
        {"a.ppm", "PNM",
         [](std::string& b, uint32_t w, uint32_t h) {
             // The first "255\n" is taken as the maxval line; everything before it is replaced by
             // a header with the claimed size.
             const size_t body = b.find("255\n");
             b = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + b.substr(body);
         }},
        {"a.webp", "WebP", nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(cv::imwrite(path, image)) << c.name;
        const ImageFileInfo small = ProbeImageFile(path);
        EXPECT_EQ(small.problem, ImageFileProblem::kNone) << c.name;
        EXPECT_EQ(small.format, c.format);
        EXPECT_EQ(small.width, 40) << c.name;
        EXPECT_EQ(small.height, 30) << c.name;
        // WebP has no claim function, so only its small-file probe is checked.
        if (c.claim == nullptr) continue;
        std::string bytes = ReadFileBytes(path);
        // 30000 x 30000 is 900 million pixels; the probe must call it kTooLarge while still
        // reporting the width.
        c.claim(bytes, 30000, 30000);
        const std::string bomb = (dir / (std::string("bomb-") + c.name)).string();
        WriteFileBytes(bomb, bytes);
        const ImageFileInfo huge = ProbeImageFile(bomb);
        EXPECT_EQ(huge.problem, ImageFileProblem::kTooLarge) << c.name;
        EXPECT_EQ(huge.width, 30000) << c.name;
        // The 2-second bound tells a refusal from the header apart from one that came only after
        // decoding.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(ReadImageFile(bomb, ImageReadMode::kColor).empty()) << c.name;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  2.0)
            << c.name << " was decoded before it was refused";
    }
}

// A TIFF is checked page by page: one large page among small ones is enough.
TEST(ImageProbe, EveryPageOfATiffCountsAndALargeOneIsRefused) {
    TempDir dir;
    const std::string path = (dir / "pages.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t widths[] = {64, 30000, 32};
    const uint32_t heights[] = {16, 30000, 8};
    // 30000 / 8 = 3750 bytes fits the widest 1-bit row; all-zero bits are white under MINISWHITE,
    // and G4 shrinks them enough for the file to stay under 1 MiB.
    std::vector<uint8_t> row(30000 / 8, 0);
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, widths[page]);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, heights[page]);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip per page, holding all its rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, heights[page]);
        for (uint32_t y = 0; y < heights[page]; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    // A small file with a huge page is the bomb the probe must catch.
    EXPECT_LT(fs::file_size(path), 1u << 20);

    const ImageFileInfo info = ProbeImageFile(path);
    EXPECT_EQ(info.problem, ImageFileProblem::kTooLarge);
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.width, 30000);
    // With the default limit, the single large page makes the whole file count as no pages.
    EXPECT_EQ(ImageFilePageCount(path), 0) << "no page of it is read";
    // One billion is above 900 million, so every page passes.
    SetImagePixelLimit(1'000'000'000);
    EXPECT_EQ(ImageFilePageCount(path), 3);
    // Page index 2 is the third page, 32 x 8.
    EXPECT_EQ(ReadImageFilePage(path, 2, ImageReadMode::kGrey).size(), cv::Size(32, 8));
    SetImagePixelLimit(0);  // back to the default
    EXPECT_EQ(ImagePixelLimit(), kDefaultMaxImagePixels);
}

TEST(ImageProbe, NamesWhatIsWrongWithAFile) {
    TempDir dir;
    WriteFileBytes(dir / "empty.jpg", "");
    // SOI, then an APP0 whose length says 16 bytes when only 4 follow.
    WriteFileBytes(dir / "cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    WriteFileBytes(dir / "text.jpg", "plain text");
    fs::create_directory(dir / "folder.jpg");
    const std::pair<const char*, ImageFileProblem> cases[] = {
        {"missing.jpg", ImageFileProblem::kMissing}, {"folder.jpg", ImageFileProblem::kFolder},
        {"empty.jpg", ImageFileProblem::kEmpty},     {"cut.jpg", ImageFileProblem::kCorrupt},
        {"text.jpg", ImageFileProblem::kNone},  // not known here: its reader decides
    };
    for (const auto& [name, problem] : cases) {
        const ImageFileInfo info = ProbeImageFile((dir / name).string());
        EXPECT_EQ(info.problem, problem) << name;
        // A description is given exactly when there is a problem.
        EXPECT_EQ(DescribeImageProblem(info).empty(), problem == ImageFileProblem::kNone) << name;
    }
    // /dev/null exists but is a device, not a regular file.
    EXPECT_EQ(ProbeImageFile("/dev/null").problem, ImageFileProblem::kNotAFile);
}

}  // namespace
}  // namespace velmora
