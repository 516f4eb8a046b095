/*
 * Tests that the station's image readers (ReadImageFile, DecodeImage and DecodePnm) give the same
 * size, type and pixels as OpenCV's imread in each of its four read modes. The inputs are files
 * OpenCV writes, the station's own TIFF encoders, PNGs written through libpng, hand-built PNM
 * headers, and JPEGs with an Exif orientation or without Huffman tables. TestPage builds the fixed
 * fixture pixels, and ExpectSameAsImread runs the per-mode comparison that most tests share.
 * Damaged, truncated, oversized and missing inputs must read as an empty Mat. WriteImageFile
 * output must read back unchanged, and the codec module loader must refuse what is not a codec
 * module.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "output/bilevel_tiff.h"
#include "output/codec_module.h"
#include "output/image_file.h"
#include "output/jpeg_encoder.h"
#include "output/multi_page_tiff.h"
#include "output/pnm_codec.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A page with smooth gradients, sharp edges and noise, so that any channel
// swap, off-by-one row or wrong grey conversion changes pixels.
cv::Mat TestPage(int type, int width = 97, int height = 61) {
    // The page is always built 8-bit with the requested channel count, so the same 8-bit pattern
    // serves both depths; 16-bit is derived at the end.
    cv::Mat page(height, width, CV_MAKETYPE(CV_8U, CV_MAT_CN(type)));
    // A fixed seed gives the same noise on every run, so a failing pixel reproduces.
    cv::RNG rng(7);
    // Uniform noise over [0, 256) fills every byte of the page; only the right half keeps it.
    rng.fill(page, cv::RNG::UNIFORM, 0, 256);
    for (int y = 0; y < height; ++y) {
        // Only columns below width / 2 get the gradient, e.g. 48 of 97 columns.
        for (int x = 0; x < width / 2; ++x) {
            uchar* pixel = page.ptr(y) + x * page.channels();
            // Each channel is offset by 70, so channels never carry the same ramp and a swap
            // shows; x=1, y=2, c=1 gives 5+6+70=81, and & 0xFF wraps the ramp.
            for (int c = 0; c < page.channels(); ++c)
                pixel[c] = static_cast<uchar>((x * 5 + y * 3 + c * 70) & 0xFF);
        }
    }
    // Scaling by 257 and adding 3 makes the low byte differ from the high byte, e.g. 10 becomes
    // 2573 (0x0A0D); 255 saturates at 65535.
    if (CV_MAT_DEPTH(type) == CV_16U) {
        cv::Mat wide;
        page.convertTo(wide, CV_16U, 257.0, 3.0);
        return wide;
    }
    return page;
}

// Pairs a station read mode with the imread flag it must match; name only labels the failure
// trace.
struct ModeCase {
    ImageReadMode mode;
    int flags;
    const char* name;
};

// The four modes every comparison loop in this file walks through.
const ModeCase kModes[] = {
    {ImageReadMode::kColor, cv::IMREAD_COLOR, "colour"},
    {ImageReadMode::kGrey, cv::IMREAD_GRAYSCALE, "grey"},
    {ImageReadMode::kAnyColor, cv::IMREAD_ANYCOLOR, "any colour"},
    {ImageReadMode::kUnchanged, cv::IMREAD_UNCHANGED, "unchanged"},
};

// Same size, type and every pixel as OpenCV's reader in every mode.
void ExpectSameAsImread(const fs::path& path) {
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(path.filename().string() + ", " + mode.name);
        const cv::Mat expected = cv::imread(path.string(), mode.flags);
        // An ASSERT here returns from this helper only, so the remaining modes for this file are
        // skipped but the caller goes on.
        ASSERT_FALSE(expected.empty()) << "OpenCV cannot read the fixture";
        const cv::Mat ours = ReadImageFile(path.string(), mode.mode);
        ASSERT_EQ(ours.size(), expected.size());
        ASSERT_EQ(ours.type(), expected.type());
        // An infinity norm of 0 means no sample differs, even by 1.
        EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0);
    }
}

TEST(ReadImageFile, MatchesImreadForFilesOpenCvWrites) {
    TempDir dir;
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"colour.jpg", CV_8UC3},    {"grey.jpg", CV_8UC1},   {"colour.png", CV_8UC3},
        {"grey.png", CV_8UC1},      {"alpha.png", CV_8UC4},  {"deep.png", CV_16UC3},
        {"deepgrey.png", CV_16UC1}, {"colour.tif", CV_8UC3}, {"grey.tif", CV_8UC1},
        {"alpha.tif", CV_8UC4},     {"deep.tif", CV_16UC3},  {"colour.bmp", CV_8UC3},
        {"grey.bmp", CV_8UC1},      {"colour.ppm", CV_8UC3}, {"grey.pgm", CV_8UC1},
    };
    // Each fixture is written by OpenCV itself, and the extension picks the encoder, so imread is
    // sure to read it.
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        ASSERT_TRUE(cv::imwrite(path.string(), TestPage(c.type))) << c.name;
        ExpectSameAsImread(path);
    }
}

TEST(ReadImageFile, MatchesImreadForTheStationsOwnTiffs) {
    TempDir dir;
    const cv::Mat colour = TestPage(CV_8UC3, 160, 120);
    const cv::Mat grey = TestPage(CV_8UC1, 160, 120);
    // The grey page goes through the station's bilevel TIFF encoder, and both readers must agree
    // on the result.
    ASSERT_TRUE(EncodeBilevelTiffFile((dir / "g4.tif").string(), grey, 300, 300));
    ExpectSameAsImread(dir / "g4.tif");

    // JPEG-compressed colour and grey pages of the multi-page document; imread
    // (and ReadImageFile) give the first.
    ASSERT_TRUE(cv::imwrite((dir / "page.png").string(), colour));
    // AddPage takes a file path rather than a Mat, so the pages are first stored as PNG.
    ASSERT_TRUE(cv::imwrite((dir / "grey.png").string(), grey));
    // One document per colour mode; the grey document is fed the grey PNG.
    for (const auto& [name, type] : {std::pair{"doc_colour.tif", ColorMode::kColor},
                                     std::pair{"doc_grey.tif", ColorMode::kGrey}}) {
        MultiPageTiff document;
        ASSERT_TRUE(document.Open((dir / name).string(), 10));
        ASSERT_TRUE(document.AddPage(
            (dir / (type == ColorMode::kColor ? "page.png" : "grey.png")).string(), type));
        // The document is read only after Close has succeeded.
        ASSERT_TRUE(document.Close());
        ExpectSameAsImread(dir / name);
    }
}

// PNG variants OpenCV cannot write but scanners and other programs do:
// palette with transparency, 1-bit grey, grey with alpha, interlaced.
void WritePngWithLibpng(const fs::path& path, int width, int height, int bitDepth, int colorType,
                        bool interlaced, const std::vector<std::vector<png_byte>>& rows,
                        const std::vector<png_color>& palette = {},
                        const std::vector<png_byte>& transparency = {}) {
    // path.c_str() gives the native narrow string on POSIX, which fopen takes.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // In a void helper, ASSERT_NE returns at once, so libpng never sees a null file.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps back to this setjmp on any error; the else branch then records the failure,
    // and the cleanup below runs on both paths.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A PLTE chunk is only written for the palette fixtures.
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        // tRNS gives one alpha per palette entry, starting at entry 0; entries past the list stay
        // opaque.
        if (!transparency.empty()) {
            png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()),
                         nullptr);
        }
        png_write_info(png, info);
        std::vector<png_bytep> pointers;
        // libpng's API takes non-const row pointers, hence the cast.
        for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
        // png_write_image sets up interlace handling itself, so the Adam7 fixtures need no
        // per-pass loop here.
        png_write_image(png, pointers.data());
        png_write_end(png, info);
    } else {
        ADD_FAILURE() << "libpng could not write the fixture";
    }
    // Runs after success and after a longjmp alike, so neither the struct nor the file leaks.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(ReadImageFile, MatchesImreadForPngVariantsOtherProgramsWrite) {
    TempDir dir;
    const int width = 37;
    const int height = 23;
    std::vector<png_color> palette;
    // Sixteen entries, and indices (x + y) % 16 reach every one of them.
    for (int i = 0; i < 16; ++i) {
        palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9),
                           static_cast<png_byte>(i * i)});
    }
    std::vector<std::vector<png_byte>> indexed, bits, greyAlpha;
    for (int y = 0; y < height; ++y) {
        // A 1-bit row needs (37 + 7) / 8 = 5 bytes; the zero-initialised bytes are black until
        // bits are set.
        std::vector<png_byte> row, bitRow((width + 7) / 8), gaRow;
        for (int x = 0; x < width; ++x) {
            row.push_back(static_cast<png_byte>((x + y) % 16));
            // Bits are packed most significant first: x=9 sets mask 0x40 in byte 1.
            if ((x * y + x) % 3 == 0)
                bitRow[static_cast<size_t>(x / 8)] |= static_cast<png_byte>(0x80 >> (x % 8));
            // Grey and alpha interleave per pixel; the casts wrap the values modulo 256.
            gaRow.push_back(static_cast<png_byte>(x * 7 + y));
            gaRow.push_back(static_cast<png_byte>(255 - y * 11));
        }
        indexed.push_back(row);
        bits.push_back(bitRow);
        greyAlpha.push_back(gaRow);
    }
    // Palette with alpha for the first three entries only.
    WritePngWithLibpng(dir / "palette.png", width, height, 8, PNG_COLOR_TYPE_PALETTE, false,
                       indexed, palette, {0, 128, 255});
    // Interlaced palette without transparency, so interlacing is tested apart from tRNS.
    WritePngWithLibpng(dir / "interlaced_palette.png", width, height, 8, PNG_COLOR_TYPE_PALETTE,
                       true, indexed, palette);
    WritePngWithLibpng(dir / "bits.png", width, height, 1, PNG_COLOR_TYPE_GRAY, false, bits);
    WritePngWithLibpng(dir / "grey_alpha.png", width, height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, true,
                       greyAlpha);
    for (const char* name :
         {"palette.png", "interlaced_palette.png", "bits.png", "grey_alpha.png"}) {
        ExpectSameAsImread(dir / name);
    }
}

// A minimal APP1 Exif segment carrying only the Orientation tag, inserted
// right after SOI, as cameras write it.
std::string WithExifOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
    // Standard TIFF header for each byte order: order mark, magic 42 and a first-IFD offset of 8,
    // which points right after the header.
    std::string tiff =
        bigEndian ? std::string("MM\0\x2a\0\0\0\x08", 8) : std::string("II\x2a\0\x08\0\0\0", 8);
    // Encodes a 16-bit value in the chosen byte order.
    const auto u16 = [&](int v) {
        return bigEndian ? std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}
                         : std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    tiff += u16(1);  // one entry
    // One IFD entry: tag 0x0112 (Orientation), type 3 (SHORT), count 1.
    tiff += u16(0x0112) + u16(3) +
            (bigEndian ? std::string("\0\0\0\x01", 4) : std::string("\x01\0\0\0", 4));
    // A SHORT value sits at the start of the 4-byte value field, padded with two zero bytes.
    tiff += u16(orientation) + std::string(2, '\0');
    tiff += std::string(4, '\0');  // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes but not the marker: payload 6 + 26 = 32 bytes gives
    // 34.
    const size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                static_cast<char>(length & 0xFF) + payload;
    // Inserted after the 2-byte SOI, so it comes before every segment the encoder wrote.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

TEST(ReadImageFile, TurnsJpegUprightByExifOrientationAsImreadDoes) {
    TempDir dir;
    const cv::Mat page = TestPage(CV_8UC3, 64, 40);
    ASSERT_TRUE(EncodeJpegFile((dir / "plain.jpg").string(), page, 92, 0, 0));
    const std::string plain = ReadFileBytes(dir / "plain.jpg");
    // All eight orientations in both byte orders, each in its own file.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) +
                         (bigEndian ? " MM" : " II"));
            const fs::path path =
                dir / ("o" + std::to_string(orientation) + (bigEndian ? "m" : "i") + ".jpg");
            WriteFileBytes(path, WithExifOrientation(plain, orientation, bigEndian));
            ExpectSameAsImread(path);
            const cv::Mat turned = ReadImageFile(path.string(), ImageReadMode::kColor);
            // Orientations 5 to 8 transpose the image, so the 64x40 page comes out 40 wide; 1 to 4
            // keep it 64 wide.
            EXPECT_EQ(turned.cols, orientation >= 5 ? 40 : 64);
        }
    }
    // From memory (a camera frame) the orientation applies as well.
    const std::string sideways = WithExifOrientation(plain, 6, false);
    // Orientation 6 turns the 64x40 page to 40 wide and 64 high.
    const cv::Mat decoded = DecodeImage(reinterpret_cast<const std::uint8_t*>(sideways.data()),
                                        sideways.size(), ImageReadMode::kColor);
    EXPECT_EQ(decoded.size(), cv::Size(40, 64));
}

// PNM headers as other programs write them, and the variants only the codec
// module reads (ASCII, bitmaps, other maxvals, 16 bits): every one must give
// imread's pixels, whichever reader takes it.
TEST(ReadImageFile, MatchesImreadForPnmVariantsOtherProgramsWrite) {
    TempDir dir;
    const cv::Mat colour = TestPage(CV_8UC3, 37, 23);
    std::string rgb;
    // PNM stores samples as R, G, B, so OpenCV's B, G, R order is reversed here.
    for (int y = 0; y < colour.rows; ++y) {
        for (int x = 0; x < colour.cols; ++x) {
            const cv::Vec3b& p = colour.at<cv::Vec3b>(y, x);
            rgb += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
        }
    }
    // P3 is the ASCII form: each sample is written in decimal followed by a space.
    std::string ascii = "P3\n37 23\n255\n";
    for (const char c : rgb) ascii += std::to_string(static_cast<unsigned char>(c)) + " ";
    std::string scaled = rgb;  // maxval 100: samples above it are kept as stored
    // Reducing modulo 101 keeps every sample within 0..100, e.g. 250 becomes 48.
    for (char& c : scaled) c = static_cast<char>(static_cast<unsigned char>(c) % 101);
    std::string deep;
    // Samples are two bytes, high byte first, with the low byte c ^ 0x5A, so dropping or swapping
    // either byte changes the pixel.
    for (const char c : rgb) deep += {c, static_cast<char>(c ^ 0x5A)};
    // Each case tests one header rule: comments between fields, a single-line header, a lone \r as
    // the one whitespace after maxval, bytes after the raster, ASCII samples, a small maxval and
    // 16-bit samples.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"comments.ppm", "P6\n# scanned\n37 # width\n# and height\n23\n255\n" + rgb},
        {"one_line.ppm", "P6 37 23 255 " + rgb},
        {"crlf.pgm", "P5\r\n37 23\r\n255\r" + rgb.substr(0, 37 * 23)},
        {"trailing.ppm", "P6\n37 23\n255\n" + rgb + "extra bytes after the image"},
        {"ascii.ppm", ascii},
        {"scaled.ppm", "P6\n37 23\n100\n" + scaled},
        {"deep.ppm", "P6\n37 23\n65535\n" + deep},
    };
    // Each case is checked once from the file and once from memory.
    for (const auto& c : cases) {
        WriteFileBytes(dir / c.name, c.bytes);
        ExpectSameAsImread(dir / c.name);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const cv::Mat decoded = DecodeImage(data, c.bytes.size(), ImageReadMode::kColor);
        const cv::Mat expected = cv::imread((dir / c.name).string(), cv::IMREAD_COLOR);
        ASSERT_EQ(decoded.size(), expected.size()) << c.name;
        EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0.0) << c.name;
    }
}

// A raw frame larger than the reader's band and its header buffer, so rows
// cross both boundaries.
TEST(ReadImageFile, ReadsFrameSizedPnmAsImreadDoes) {
    TempDir dir;
    // Rows are long (1297 * 3 = 3891 bytes and 4099 bytes), so they cannot fall on buffer edges by
    // chance.
    ASSERT_TRUE(cv::imwrite((dir / "frame.ppm").string(), TestPage(CV_8UC3, 1297, 311)));
    ASSERT_TRUE(cv::imwrite((dir / "frame.pgm").string(), TestPage(CV_8UC1, 4099, 97)));
    ExpectSameAsImread(dir / "frame.ppm");
    ExpectSameAsImread(dir / "frame.pgm");

    // Decoded here, not handed to the module, and the same when the source
    // gives short reads (a pipe, a slow disk).
    for (const char* name : {"frame.ppm", "frame.pgm"}) {
        const std::string bytes = ReadFileBytes(dir / name);
        for (const ModeCase& mode : kModes) {
            SCOPED_TRACE(std::string(name) + ", " + mode.name);
            // Declared inside the mode loop, so each mode starts reading from byte 0; the lambda
            // updates it by reference.
            std::size_t position = 0;
            const ByteReader trickle = [&](std::uint8_t* data, std::size_t wanted) {
                // At most 997 bytes per call, so a 3891-byte row takes several reads; once the
                // data runs out, the reader returns 0.
                const std::size_t n = std::min({wanted, bytes.size() - position, std::size_t{997}});
                std::memcpy(data, bytes.data() + position, n);
                position += n;
                return n;
            };
            cv::Mat ours;
            // DecodePnm reports a status and fills ours; only kDecoded counts as success.
            ASSERT_EQ(DecodePnm(trickle, mode.mode, ours), DecodeStatus::kDecoded);
            const cv::Mat expected = cv::imread((dir / name).string(), mode.flags);
            ASSERT_EQ(ours.type(), expected.type());
            EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0);
        }
    }
}

// Motion-JPEG frames from UVC cameras leave out the Huffman tables and rely
// on the standard ones.
TEST(DecodeImage, ReadsCameraFramesWithoutHuffmanTables) {
    TempDir dir;
    const cv::Mat page = TestPage(CV_8UC3, 80, 48);
    ASSERT_TRUE(EncodeJpegFile((dir / "frame.jpg").string(), page, 80, 0, 0));
    const std::string full = ReadFileBytes(dir / "frame.jpg");
    // Keeps SOI and then copies every marker segment except DHT (0xC4) up to SOS (0xDA); the rest
    // is appended unchanged.
    std::string stripped = full.substr(0, 2);
    size_t pos = 2;
    int removed = 0;
    // Stops at SOS, at a byte that does not start a marker, or when fewer than 4 bytes remain for
    // marker and length.
    while (pos + 4 <= full.size() && static_cast<uint8_t>(full[pos]) == 0xFF &&
           static_cast<uint8_t>(full[pos + 1]) != 0xDA) {
        // The big-endian length counts its own two bytes but not the marker, so each segment spans
        // length + 2 bytes.
        const size_t length =
            (static_cast<uint8_t>(full[pos + 2]) << 8) | static_cast<uint8_t>(full[pos + 3]);
        if (static_cast<uint8_t>(full[pos + 1]) == 0xC4) {
            ++removed;
        } else {
            stripped += full.substr(pos, length + 2);
        }
        pos += length + 2;
    }
    stripped += full.substr(pos);
    // If the encoder had written no DHT, the test would prove nothing.
    ASSERT_GT(removed, 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stripped.data());
    const cv::Mat decoded = DecodeImage(bytes, stripped.size(), ImageReadMode::kColor);
    const cv::Mat expected = cv::imread((dir / "frame.jpg").string(), cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0.0);
}

// A damaged DICOM file that a fuzzer made: OpenCV hands DICOM to GDCM, which
// aborted the whole process on it. It is refused as unreadable instead.
const unsigned char kDamagedDicom[] = {
    0xff, 0xff, 0x60, 0x30, 0x00, 0x00, 0x9b, 0x7e, 0x49, 0x49, 0x00, 0x00, 0x60, 0xf0, 0x00, 0x02,
    0x53, 0x93, 0x00, 0x4f, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x01,
    0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0xec, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03,
    0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3b, 0x00, 0x7a, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01,
    0x44, 0x49, 0x43, 0x4d, 0x00, 0x00, 0x08, 0x00, 0x54, 0x4d, 0x73, 0x72, 0x2f, 0x6c, 0x69, 0x62,
    0x2f, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x15, 0x16, 0x17, 0x18, 0x0c, 0x0d, 0x0e,
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00,
};

TEST(ReadImageFile, ADamagedDicomFileIsUnreadableNotAnAbort) {
    TempDir dir;
    const std::string path = (dir / "scan.dcm").string();
    test::WriteFileBytes(
        path, std::string(reinterpret_cast<const char*>(kDamagedDicom), sizeof kDamagedDicom));
    // Both the file path and the memory path must return an empty Mat, and the test process must
    // live on to check the second call.
    EXPECT_TRUE(ReadImageFile(path, ImageReadMode::kColor).empty());
    EXPECT_TRUE(DecodeImage(kDamagedDicom, sizeof kDamagedDicom, ImageReadMode::kColor).empty());
}

// Upper-case extensions such as .PNG and .TIFF must pick the same writers.
TEST(WriteImageFile, WritesWhatOpenCvReadsBackExactly) {
    TempDir dir;
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"c.png", CV_8UC3}, {"g.png", CV_8UC1},  {"a.png", CV_8UC4},  {"d.PNG", CV_16UC3},
        {"c.tif", CV_8UC3}, {"g.TIFF", CV_8UC1}, {"d.tif", CV_16UC1}, {"c.bmp", CV_8UC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        const cv::Mat image = TestPage(c.type);
        ASSERT_TRUE(WriteImageFile(path.string(), image));
        // IMREAD_UNCHANGED keeps depth and alpha, so the type must match exactly.
        const cv::Mat back = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.type(), image.type());
        ASSERT_EQ(back.size(), image.size());
        EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0.0);
    }
    // Four-channel TIFF stays with OpenCV's writer; its colours survive.
    const cv::Mat bgra = TestPage(CV_8UC4);
    // Reading in colour drops the alpha, so the expected image is the BGRA page converted to BGR.
    ASSERT_TRUE(WriteImageFile((dir / "a.tif").string(), bgra));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    const cv::Mat colour = ReadImageFile((dir / "a.tif").string(), ImageReadMode::kColor);
    ASSERT_EQ(colour.size(), bgr.size());
    EXPECT_EQ(cv::norm(colour, bgr, cv::NORM_INF), 0.0);

    // A missing folder and an empty Mat must both report failure.
    EXPECT_FALSE(WriteImageFile((dir / "no such folder" / "x.png").string(), TestPage(CV_8UC3)));
    EXPECT_FALSE(WriteImageFile((dir / "empty.png").string(), cv::Mat()));
}

// JPEG is lossy, so the check is against OpenCV's writer with its defaults:
// the same quality and sampling must decode to the same pixels.
TEST(WriteImageFile, JpegDecodesLikeImwritesDefaults) {
    TempDir dir;
    for (int type : {CV_8UC3, CV_8UC1}) {
        const cv::Mat image = TestPage(type);
        // The extension is upper case, and the check is for the same decoded pixels as imwrite's
        // default output.
        ASSERT_TRUE(WriteImageFile((dir / "ours.JPG").string(), image));
        ASSERT_TRUE(cv::imwrite((dir / "opencv.jpg").string(), image));
        const cv::Mat ours = cv::imread((dir / "ours.JPG").string(), cv::IMREAD_UNCHANGED);
        const cv::Mat theirs = cv::imread((dir / "opencv.jpg").string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(ours.type(), theirs.type());
        EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
    }
}

TEST(ReadImageFile, DamagedOrMissingFilesReadAsEmpty) {
    TempDir dir;
    const cv::Mat page = TestPage(CV_8UC3, 200, 150);
    for (const char* name : {"p.jpg", "p.png", "p.tif", "p.bmp"}) {
        ASSERT_TRUE(cv::imwrite((dir / name).string(), page));
    }
    const std::string jpeg = ReadFileBytes(dir / "p.jpg");
    const std::string png = ReadFileBytes(dir / "p.png");
    const std::string tiff = ReadFileBytes(dir / "p.tif");
    const std::string bmp = ReadFileBytes(dir / "p.bmp");
    std::string badCrc = png;
    // Flipping one byte mid-file corrupts the data of whichever chunk holds it.
    badCrc[png.size() / 2] = static_cast<char>(badCrc[png.size() / 2] ^ 0x55);
    // A full 200x150 raster of 0x40; the header is 15 bytes, so the first 16 bytes hold the header
    // and one sample.
    const std::string ppm = "P6\n200 150\n255\n" + std::string(200 * 150 * 3, '\x40');
    std::string hugeJpeg = jpeg;  // SOF0 height and width raised to 65535 x 65535
    // In SOF0 the marker is followed by a 2-byte length and a 1-byte precision, so the height sits
    // at sof+5 and the width at sof+7.
    const size_t sof = hugeJpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Four 0xFF bytes set both height and width to 65535; the file is then cut to 1000 bytes.
    hugeJpeg.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"half.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"header_only.jpg", jpeg.substr(0, 200)},
        {"signature.jpg", "\xFF\xD8\xFF"},
        {"garbage.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(500, '\x5A')},
        {"huge.jpg", hugeJpeg.substr(0, 1000)},
        {"half.png", png.substr(0, png.size() / 2)},
        {"no_end.png", png.substr(0, png.size() - 12)},
        {"bad_crc.png", badCrc},
        {"half.tif", tiff.substr(0, tiff.size() / 2)},
        {"header.tif", tiff.substr(0, 8)},
        {"half.bmp", bmp.substr(0, bmp.size() / 2)},
        {"half.ppm", ppm.substr(0, ppm.size() / 2)},
        {"header_only.ppm", ppm.substr(0, 16)},
        {"no_size.ppm", "P6\n"},
        {"letters.ppm", "P6\nwide high\n255\n" + ppm.substr(16)},
        {"zero.pgm", "P5\n0 150\n255\n"},
        {"huge.ppm", "P6\n1000000 1000000\n255\n" + ppm.substr(16, 1000)},
        {"overflow.pgm", "P5\n99999999999 2\n255\n"},
        {"empty.jpg", ""},
        {"text.png", "not an image at all"},
    };
    // Each damaged case must read as empty in every mode and from memory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / c.name, c.bytes);
        for (const ModeCase& mode : kModes) {
            EXPECT_TRUE(ReadImageFile((dir / c.name).string(), mode.mode).empty()) << mode.name;
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_TRUE(DecodeImage(data, c.bytes.size(), ImageReadMode::kColor).empty());
    }
    EXPECT_TRUE(ReadImageFile((dir / "missing.jpg").string(), ImageReadMode::kColor).empty());
    // A directory path must read as empty too.
    EXPECT_TRUE(ReadImageFile(dir.Path().string(), ImageReadMode::kColor).empty());
    // Null data with zero size gives an empty Mat.
    EXPECT_TRUE(DecodeImage(nullptr, 0, ImageReadMode::kColor).empty());
}

TEST(CodecModule, LoadsFromTheBuildTreeAndRefusesWhatIsNotIt) {
    // The shared module must load, or every module-backed read above would be untested.
    ASSERT_NE(SharedCodecModule(), nullptr) << "velmora_opencv_codecs.so not found";
    TempDir dir;
    // Open returns null for a missing file, for a file that is not a shared object, and for a
    // loadable library without the codec table.
    EXPECT_EQ(CCodecModule::Open((dir / "missing.so").string()), nullptr);
    WriteFileBytes(dir / "junk.so", "not a shared object");
    EXPECT_EQ(CCodecModule::Open((dir / "junk.so").string()), nullptr);
    // A real shared object without the codec table.
    EXPECT_EQ(CCodecModule::Open("libpng16.so.16"), nullptr);
}

}  // namespace
}  // namespace velmora
