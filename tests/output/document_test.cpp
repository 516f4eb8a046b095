/*
 * Checks the document writers: multi-page PDFs built from JPEG, one-bit TIF and other images,
 * optional invisible text layers, and multi-page TIFs with JPEG and Group 4 directories. It also
 * checks CDocumentJob, which collects page files and writes one document. The job's paging, moving
 * and deleting of pages are covered, and its sources are deleted only after a complete write.
 * Results are read back through external tools whose text output the helpers parse, so
 * DocumentTest skips when those tools are missing. The failure cases check that an older file of
 * the document's name and the folder's listing are left as they were.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/log.h"
#include "output/bilevel_tiff.h"
#include "output/document_job.h"
#include "output/jpeg_encoder.h"
#include "output/multi_page_tiff.h"
#include "output/pdf_writer.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::HaveProgram;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

// A colour page with a few distinct blocks, so that a wrong order, size or
// polarity shows.
cv::Mat MakePage(int width, int height, const cv::Scalar& colour) {
    // White page with one filled block, set in by an eighth, half as wide and a third as high. For
    // 640x480 that is a 320x160 block at (80, 60).
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(page, cv::Rect(width / 8, height / 8, width / 2, height / 3), colour, cv::FILLED);
    return page;
}

std::string WriteImage(const TempDir& dir, const std::string& name, const cv::Mat& image) {
    // imwrite picks the format from the extension, so the name decides JPEG, PNG, BMP or TIF.
    const std::string path = (dir / name).string();
    EXPECT_TRUE(cv::imwrite(path, image)) << path;
    return path;
}

// A one-bit TIF of `bits` (0 = black, 255 = white), any width, with the
// given photometric interpretation, uncompressed or Group 4.
std::string WriteOneBitTiff(const std::string& path, const cv::Mat& bits, uint16_t photometric,
                            uint16_t compression) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return {};
    // Rounded up to whole bytes: 1001 columns take 126 bytes, 1008 bits, the last seven of them
    // zero padding.
    const int rowBytes = (bits.cols + 7) / 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bits.cols));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bits.rows));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    // One strip holds every row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(bits.rows));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < bits.rows; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < bits.cols; ++x) {
            const bool black = bits.at<uint8_t>(y, x) == 0;
            // Under MINISWHITE a set bit is black, under MINISBLACK a set bit is white; the zero
            // padding bits follow the same rule.
            const bool one = photometric == PHOTOMETRIC_MINISWHITE ? black : !black;
            // Most significant bit first: x = 9 goes into byte 1 with mask 0x40.
            if (one) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// "WIDTH HEIGHT" of every page as pdfinfo reports them, in points.
std::vector<std::string> PageSizes(const std::string& pdf) {
    // Asking for pages 1 to 999 makes pdfinfo print a size line for each page.
    const std::string info = RunCommand("pdfinfo -f 1 -l 999 " + ShellQuote(pdf) + " 2>/dev/null");
    std::vector<std::string> sizes;
    // The numbers are kept as pdfinfo prints them, so the tests compare text such as "362.88".
    const std::regex line(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)");
    for (std::sregex_iterator it(info.begin(), info.end(), line), end; it != end; ++it) {
        sizes.push_back((*it)[1].str() + " " + (*it)[2].str());
    }
    return sizes;
}

// The rows of `pdfimages -list`: one per embedded image, fields split.
std::vector<std::vector<std::string>> ImageList(const std::string& pdf) {
    const std::string list = RunCommand("pdfimages -list " + ShellQuote(pdf) + " 2>/dev/null");
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(list);
    std::string text;
    int lineNo = 0;
    while (std::getline(lines, text)) {
        // pdfimages prints a header and a ruler line before the rows.
        if (++lineNo <= 2) continue;  // header and ruler
        std::istringstream fields(text);
        std::vector<std::string> row;
        // Split on whitespace. The tests read field 5 as the colour space, 7 as bits per component
        // and 8 as the encoding.
        for (std::string field; fields >> field;) row.push_back(field);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so that comparisons do not depend on the directory's order.
    std::sort(names.begin(), names.end());
    return names;
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("pdfinfo") || !HaveProgram("pdfimages") || !HaveProgram("tiffinfo")) {
            GTEST_SKIP() << "poppler-utils and libtiff-tools are needed to read the documents back";
        }
    }
    // A temporary folder made afresh for each test.
    TempDir dir;
};

TEST(ReplaceExtensionTest, CutsAtTheLastDotOfTheFileName) {
    // Only a dot in the file name counts: "/a/b.c/name" gains ".pdf", and "name.part.BMP" loses
    // only ".BMP".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/IMG_0001.jpg", "/a/b/IMG_0001.pdf"},
        {"/a/b/doc.tif", "/a/b/doc.pdf"},
        {"/a/b.c/name", "/a/b.c/name.pdf"},
        {"name.part.BMP", "name.part.pdf"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ReplaceExtension(in, ".pdf"), out) << in;
}

TEST_F(DocumentTest, JpegPagesAreEmbeddedAsTheyAreAtOnePointPerPixel) {
    const std::vector<std::string> pages = {
        WriteImage(dir, "p1.jpg", MakePage(640, 480, {0, 0, 255})),
        WriteImage(dir, "p2.jpg", MakePage(300, 500, {0, 255, 0})),
        WriteImage(dir, "p3.jpg", MakePage(1001, 77, {255, 0, 0})),
    };
    const std::string document = (dir / "doc.pdf").string();
    ASSERT_TRUE(WriteMultiPagePdf(document, pages));

    // One point per pixel: 640x480 pixels give a 640 x 480 point page.
    EXPECT_EQ(PageSizes(document), (std::vector<std::string>{"640 480", "300 500", "1001 77"}));
    const auto images = ImageList(document);
    ASSERT_EQ(images.size(), 3u);
    for (const auto& row : images) EXPECT_EQ(row.at(8), "jpeg");
    // The JPEG streams are the files' own bytes.
    RunCommand("pdfimages -j " + ShellQuote(document) + " " + ShellQuote((dir / "x").string()));
    for (int i = 0; i < 3; ++i) {
        const std::string extracted = (dir / ("x-00" + std::to_string(i) + ".jpg")).string();
        EXPECT_EQ(test::ReadFileBytes(extracted),
                  test::ReadFileBytes(pages[static_cast<size_t>(i)]));
    }
    int status = 0;
    // qpdf is optional; when it is installed, its structural check must exit with 0.
    if (HaveProgram("qpdf")) {
        RunCommand("qpdf --check " + ShellQuote(document) + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
    }
}

// A text layer: the text comes back from pdftotext in its
// lines, the font is a CID font with a Unicode map, and the page looks
// exactly as it does without the layer.
TEST_F(DocumentTest, ATextLayerIsInvisibleAndReadersFindTheText) {
    if (!HaveProgram("pdftotext") || !HaveProgram("pdftoppm") || !HaveProgram("pdffonts")) {
        GTEST_SKIP() << "pdftotext, pdftoppm and pdffonts (poppler-utils) are needed";
    }
    // An empty font path means no face for the text layer was found.
    if (PdfTextFontPath().first.empty()) {
        GTEST_SKIP() << "no CJK TrueType face (fonts-wqy-microhei)";
    }
    const std::vector<std::string> pages = {
        WriteImage(dir, "p1.jpg", MakePage(640, 480, {0, 0, 255})),
        WriteImage(dir, "p2.png", MakePage(300, 500, {0, 255, 0})),
    };
    // Two lines of 22-pixel characters, 24 pixels apart, on page 1; none on
    // page 2.
    auto line = [](const std::vector<std::string>& text, int x, int y) {
        std::vector<PdfTextChar> chars;
        for (const std::string& c : text) {
            chars.push_back({c, x, y, 22, 22});
            x += 24;
        }
        return chars;
    };
    // One layer only, so only page 1 gets text.
    const std::vector<PdfTextLayer> layers = {
        {line({"文", "字", "识", "别", "，", "可", "以"}, 40, 60),
         line({"搜", "索", "和", "复", "制", "。"}, 40, 100)},
    };
    const std::string plain = (dir / "plain.pdf").string();
    const std::string searchable = (dir / "searchable.pdf").string();
    ASSERT_TRUE(WriteMultiPagePdf(plain, pages));
    ASSERT_TRUE(WriteMultiPagePdf(searchable, pages, layers));

    const std::string text =
        RunCommand("pdftotext -f 1 -l 1 " + ShellQuote(searchable) + " - 2>/dev/null");
    // The newline after the first line shows that the two lines are kept apart.
    EXPECT_NE(text.find("文字识别，可以\n"), std::string::npos) << text;
    EXPECT_NE(text.find("搜索和复制。"), std::string::npos) << text;
    const std::string second =
        RunCommand("pdftotext -f 2 -l 2 " + ShellQuote(searchable) + " - 2>/dev/null");
    // Page 2 yields nothing but newlines, form feeds or spaces.
    EXPECT_EQ(second.find_first_not_of("\n\f "), std::string::npos) << second;
    const std::string fonts = RunCommand("pdffonts " + ShellQuote(searchable) + " 2>/dev/null");
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Identity-H"), std::string::npos) << fonts;
    EXPECT_EQ(PageSizes(searchable), PageSizes(plain));
    // Rendered, the page is exactly the page without the layer.
    RunCommand("pdftoppm -r 36 -f 1 -l 1 -png " + ShellQuote(plain) + " " +
               ShellQuote((dir / "a").string()));
    RunCommand("pdftoppm -r 36 -f 1 -l 1 -png " + ShellQuote(searchable) + " " +
               ShellQuote((dir / "b").string()));
    const cv::Mat a = cv::imread((dir / "a-1.png").string());
    const cv::Mat b = cv::imread((dir / "b-1.png").string());
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

// A page whose file states its resolution is as large on the PDF page as
// on paper: 600 x 300 pixels at 300 dpi is 2 x 1 inch, 144 x 72 points; a
// Group 4 page at 200 dpi likewise. A file without one keeps one point per
// pixel.
TEST_F(DocumentTest, PagesThatStateTheirResolutionGetTheirPhysicalSize) {
    cv::Mat bits(40, 1001, CV_8UC1, cv::Scalar(255));
    cv::rectangle(bits, cv::Rect(10, 10, 100, 20), cv::Scalar(0), cv::FILLED);
    const std::vector<std::string> pages = {
        (dir / "300dpi.jpg").string(),
        (dir / "g4-200dpi.tif").string(),
        (dir / "75x150dpi.jpg").string(),
        WriteImage(dir, "no-density.jpg", MakePage(320, 240, {0, 0, 255})),
    };
    // 600x300 at 300 dpi is 2x1 inch, 144x72 points.
    ASSERT_TRUE(EncodeJpegFile(pages[0], MakePage(600, 300, {0, 0, 255}), 80, 300, 300));
    // Stored 1008 wide at 200 dpi: 1008 / 200 * 72 = 362.88 and 40 / 200 * 72 = 14.4 points.
    ASSERT_TRUE(EncodeBilevelTiffFile(pages[1], bits, 200, 200));
    // Unequal resolutions: 300 / 75 * 72 = 288 wide and 300 / 150 * 72 = 144 high.
    ASSERT_TRUE(EncodeJpegFile(pages[2], MakePage(300, 300, {0, 255, 0}), 80, 75, 150));
    const std::string document = (dir / "sized.pdf").string();
    ASSERT_TRUE(WriteMultiPagePdf(document, pages));
    // The Group 4 page is stored 1008 pixels wide (whole bytes, white
    // padding): 1008 / 200 inch.
    EXPECT_EQ(PageSizes(document),
              (std::vector<std::string>{"144 72", "362.88 14.4", "288 144", "320 240"}));
}

// A multi-page TIF goes into a PDF or a TIF in one pass over the file, not
// one pass per page (2,000 pages read 8.4 GB). Bytes read by this process
// (its rchar) stay a small multiple of the file's size.
TEST_F(DocumentTest, AMultiPageTifIsReadInOnePass) {
    const std::string source = (dir / "long.tif").string();
    // 200 grey pages of 48x32 pixels, each page its own directory.
    constexpr int kPages = 200;
    {
        TIFF* tif = TIFFOpen(source.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        std::vector<uint8_t> row(48);
        for (int page = 0; page < kPages; ++page) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 48u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32u);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32u);
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            for (uint32_t y = 0; y < 32; ++y) {
                // (page * 7 + y) & 0xFF makes every page's rows differ.
                std::fill(row.begin(), row.end(), static_cast<uint8_t>((page * 7 + y) & 0xFF));
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
            // Closes this page's directory; the next field set starts the next page.
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    // rchar in /proc/self/io counts every byte the process has read, from files or otherwise; -1
    // when the line is missing.
    const auto bytesRead = [] {
        std::istringstream io(test::ReadFileBytes("/proc/self/io"));
        std::string key;
        long long value = 0;
        while (io >> key >> value) {
            if (key == "rchar:") return value;
        }
        return -1LL;
    };
    const long long size = static_cast<long long>(fs::file_size(source));
    for (const CDocumentJob::Kind kind : {CDocumentJob::kPdf, CDocumentJob::kTif}) {
        const long long before = bytesRead();
        ASSERT_GE(before, 0) << "no /proc/self/io";
        SystemSettings settings;
        settings.color = ColorMode::kGrey;
        CDocumentJob job((dir / (kind == CDocumentJob::kPdf ? "long.pdf" : "copy.tif")).string(),
                         kind, settings);
        job.AppendPage(source);
        ASSERT_TRUE(job.WriteDocument()) << job.Failure();
        const long long read = bytesRead() - before;
        // Reading the file again from the start for every page would read about 100 times its size
        // for 200 pages. 12 times allows one pass plus other reads.
        EXPECT_LT(read, 12 * size) << "read " << read << " bytes of a " << size << "-byte file";
    }
    EXPECT_EQ(CountPdfPages((dir / "long.pdf").string()), kPages);
}

TEST_F(DocumentTest, OneBitTifPagesAreOneBitGreyAndShowBlackOnWhite) {
    // 1001 columns: libharu sizes one-bit data without row padding, which
    // breaks rows whose width is not a multiple of 8.
    cv::Mat bits(40, 1001, CV_8UC1, cv::Scalar(255));
    // The black blocks cross byte boundaries: columns 0 to 12, and 500 to 800. The single pixel in
    // the last real column sits in the padded final byte.
    cv::rectangle(bits, cv::Rect(0, 0, 13, 40), cv::Scalar(0), cv::FILLED);
    cv::rectangle(bits, cv::Rect(500, 10, 301, 20), cv::Scalar(0), cv::FILLED);
    bits.at<uint8_t>(39, 1000) = 0;
    const std::vector<std::string> pages = {
        WriteOneBitTiff((dir / "g4.tif").string(), bits, PHOTOMETRIC_MINISWHITE,
                        COMPRESSION_CCITTFAX4),
        WriteOneBitTiff((dir / "raw.TIF").string(), bits, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE),
    };
    const std::string document = (dir / "bw.pdf").string();
    ASSERT_TRUE(WriteMultiPagePdf(document, pages));

    EXPECT_EQ(PageSizes(document), (std::vector<std::string>{"1001 40", "1001 40"}));
    for (const auto& row : ImageList(document)) {
        EXPECT_EQ(row.at(5), "gray");
        EXPECT_EQ(row.at(7), "1");     // bits per component
        // Not a JPEG: one-bit pages keep their bits losslessly.
        EXPECT_NE(row.at(8), "jpeg");  // libharu's own lossless coding, not a JPEG
    }
    // The embedded rows, decoded as device grey (0 black), are the page;
    // the columns past the true width are white padding off the page.
    RunCommand("pdfimages -png " + ShellQuote(document) + " " + ShellQuote((dir / "x").string()));
    for (int i = 0; i < 2; ++i) {
        const cv::Mat shown = cv::imread((dir / ("x-00" + std::to_string(i) + ".png")).string(),
                                         cv::IMREAD_GRAYSCALE);
        // The extracted image keeps the padded width of 1008.
        ASSERT_EQ(shown.size(), cv::Size(1008, 40)) << "image " << i;
        // Compares black against black: the count of pixels whose blackness differs must be zero.
        EXPECT_EQ(cv::countNonZero((shown(cv::Rect(0, 0, 1001, 40)) < 128) != (bits < 128)), 0);
        // The seven padding columns, 1001 to 1007, are all white.
        EXPECT_EQ(cv::countNonZero(shown(cv::Rect(1001, 0, 7, 40)) < 128), 0);
    }
}

TEST_F(DocumentTest, OtherPagesAreReencodedWithoutLeavingTemporaryFiles) {
    const std::vector<std::string> pages = {
        WriteImage(dir, "a.bmp", MakePage(200, 100, {0, 0, 255})),
        WriteImage(dir, "b.png", MakePage(120, 90, {0, 255, 0})),
        WriteImage(dir, "c.GIF.tif", MakePage(64, 48, {255, 0, 0})),  // 8-bit TIF, not one-bit
    };
    // Listing the folder before and after shows that the writer left only mixed.pdf behind.
    const std::vector<std::string> before = FolderEntries(dir.Path());
    const std::string document = (dir / "mixed.pdf").string();
    ASSERT_TRUE(WriteMultiPagePdf(document, pages));

    EXPECT_EQ(PageSizes(document), (std::vector<std::string>{"200 100", "120 90", "64 48"}));
    for (const auto& row : ImageList(document)) EXPECT_EQ(row.at(8), "jpeg");
    std::vector<std::string> after = before;
    after.push_back("mixed.pdf");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FolderEntries(dir.Path()), after);
}

TEST_F(DocumentTest, AFailedPdfLeavesNothingUnderItsNameAndNoTemporaryFile) {
    const std::string good = WriteImage(dir, "good.jpg", MakePage(50, 50, {0, 0, 0}));
    test::WriteFileBytes(dir / "broken.png", "not an image");
    const std::string document = (dir / "doc.pdf").string();
    test::WriteFileBytes(document, "older document");
    const std::vector<std::string> before = FolderEntries(dir.Path());

    // An unreadable page, a missing page and an empty list each fail without touching the older
    // document.
    EXPECT_FALSE(WriteMultiPagePdf(document, {good, (dir / "broken.png").string()}));
    EXPECT_FALSE(WriteMultiPagePdf(document, {good, (dir / "missing.jpg").string()}));
    EXPECT_FALSE(WriteMultiPagePdf(document, {}));
    EXPECT_EQ(test::ReadFileBytes(document), "older document");
    EXPECT_EQ(FolderEntries(dir.Path()), before);
}

TEST_F(DocumentTest, SinglePagePdfLandsBesideTheImage) {
    const std::string image = WriteImage(dir, "IMG_0007.jpg", MakePage(320, 240, {0, 128, 255}));
    // Returns the new PDF's path: the image's path with its extension replaced.
    ASSERT_EQ(WriteSinglePagePdf(image), (dir / "IMG_0007.pdf").string());
    EXPECT_EQ(PageSizes((dir / "IMG_0007.pdf").string()), std::vector<std::string>{"320 240"});
    EXPECT_TRUE(fs::exists(image));  // deleting the image is the caller's decision
}

// The tags of every directory, as tiffdump prints them, keyed by tag number.
std::vector<std::map<int, std::string>> TiffDirectories(const std::string& path) {
    const std::string dump = RunCommand("tiffdump " + ShellQuote(path) + " 2>/dev/null");
    std::vector<std::map<int, std::string>> directories;
    // Matches "name (tag) type (n) count<values>" and captures the tag number and the text between
    // the angle brackets.
    const std::regex tagLine(R"(^\S.*? \((\d+)\) \S+ \(\d+\) \d+<(.*)>$)");
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        // Each "Directory " line starts a new map; tag lines seen before any directory are
        // dropped.
        if (line.rfind("Directory ", 0) == 0) directories.emplace_back();
        std::smatch match;
        if (!directories.empty() && std::regex_match(line, match, tagLine)) {
            directories.back()[std::stoi(match[1].str())] = match[2].str();
        }
    }
    return directories;
}

TEST_F(DocumentTest, MultiPageTifCarriesJpegAndGroup4Directories) {
    const std::string colour = WriteImage(dir, "c.jpg", MakePage(333, 200, {0, 0, 255}));
    const std::string grey = WriteImage(dir, "g.png", MakePage(250, 150, {90, 90, 90}));
    const std::string bw = WriteImage(dir, "b.png", MakePage(1001, 80, {0, 0, 0}));
    const std::string path = (dir / "doc.tif").string();

    MultiPageTiff tiff;
    // Declares three pages; a second Open while the file is open is refused.
    ASSERT_TRUE(tiff.Open(path, 3));
    EXPECT_FALSE(tiff.Open(path, 3));  // already open
    // Different x and y resolutions show in tiffinfo as "300, 150".
    tiff.SetResolution(300, 150);
    tiff.SetQuality(60);
    ASSERT_TRUE(tiff.AddPage(colour, ColorMode::kColor));
    ASSERT_TRUE(tiff.AddPage(grey, ColorMode::kGrey));
    ASSERT_TRUE(tiff.AddPage(bw, ColorMode::kBlackWhite));
    // Refused because the three declared pages are already written.
    EXPECT_FALSE(tiff.AddPage(colour, ColorMode::kColor));  // the fourth page of three
    ASSERT_TRUE(tiff.Close());

    const auto dirs = TiffDirectories(path);
    ASSERT_EQ(dirs.size(), 3u);
    // tag: 254 subfile, 256 width, 257 length, 258 bits, 259 compression,
    // 262 photometric, 277 samples, 278 rows/strip, 296 unit, 297 page number
    const std::vector<std::map<int, std::string>> expected = {
        {{254, "2"},
         {256, "333"},
         {257, "200"},
         {258, "8 8 8"},
         {259, "7"},
         {262, "2"},
         {277, "3"},
         {278, "200"},
         {296, "2"},
         {297, "0 3"}},
        {{254, "2"},
         {256, "250"},
         {257, "150"},
         {258, "8"},
         {259, "7"},
         {262, "1"},
         {277, "1"},
         {278, "150"},
         {296, "2"},
         {297, "1 3"}},
        {{254, "2"},
         {256, "1008"},
         {257, "80"},
         {258, "1"},
         {259, "4"},
         {262, "0"},
         {277, "1"},
         {278, "80"},
         {296, "2"},
         {297, "2 3"}},
    };
    for (size_t i = 0; i < 3; ++i) {
        for (const auto& [tag, value] : expected[i]) {
            // A missing tag shows as "(missing)" instead of at() throwing.
            EXPECT_EQ(dirs[i].count(tag) ? dirs[i].at(tag) : "(missing)", value)
                << "directory " << i << " tag " << tag;
        }
    }
    const std::string info = RunCommand("tiffinfo " + ShellQuote(path) + " 2>&1");
    EXPECT_NE(info.find("Resolution: 300, 150 pixels/inch"), std::string::npos) << info;

    // Every page reads back as the image it came from.
    std::vector<cv::Mat> read;
    ASSERT_TRUE(cv::imreadmulti(path, read, cv::IMREAD_UNCHANGED));
    ASSERT_EQ(read.size(), 3u);
    // Lossy at quality 60: the L1 difference per pixel, summed over its three channels, stays
    // below 6.
    EXPECT_LT(cv::norm(read[0], cv::imread(colour), cv::NORM_L1) / read[0].total(), 6.0);
    // Cropped to the source's 1001 columns; the remaining seven are padding.
    cv::Mat bwBack = read[2](cv::Rect(0, 0, 1001, 80));
    cv::Mat bwSource;
    cv::cvtColor(cv::imread(bw), bwSource, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero((bwBack < 125) != (bwSource < 125)), 0);
    EXPECT_EQ(cv::countNonZero(read[2](cv::Rect(1001, 0, 7, 80)) < 125), 0);  // white padding
}

TEST_F(DocumentTest, TifQualityBelow25IsRaisedTo25) {
    const std::string page = WriteImage(dir, "p.png", MakePage(400, 300, {30, 160, 220}));
    const auto write = [&](const std::string& name, int quality) {
        MultiPageTiff tiff;
        EXPECT_TRUE(tiff.Open((dir / name).string(), 1));
        tiff.SetQuality(quality);
        EXPECT_TRUE(tiff.AddPage(page, ColorMode::kColor));
        EXPECT_TRUE(tiff.Close());
        return test::ReadFileBytes(dir / name);
    };
    const std::string q10 = write("q10.tif", 10);
    // Quality 10 gives the same bytes as 25, and 26 gives different bytes, so the floor is exactly
    // 25.
    EXPECT_EQ(q10, write("q25.tif", 25));
    EXPECT_NE(q10, write("q26.tif", 26));
}

// The colour value is cast to ColorMode; 1 gives ColorMode::kGrey, as the TIF job test checks.
SystemSettings JobSettings(int colour, bool keepSource) {
    SystemSettings settings;
    settings.color = static_cast<ColorMode>(colour);
    settings.keepSource = keepSource;
    settings.xDpi = 200;
    settings.yDpi = 200;
    settings.jpgQuality = 70;
    return settings;
}

TEST_F(DocumentTest, DocumentJobListsEachPageOnceAndDeletesSourcesOnlyAfterACompleteWrite) {
    std::vector<std::string> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(
            WriteImage(dir, "p" + std::to_string(i) + ".jpg", MakePage(100 + i, 80, {0, 0, 200})));
    }
    CDocumentJob job((dir / "doc.pdf").string(), CDocumentJob::kPdf, JobSettings(0, false));
    for (const std::string& page : pages) EXPECT_TRUE(job.AppendPage(page));
    // The same file twice is refused, and the page list stays three long.
    EXPECT_FALSE(job.AppendPage(pages[1]));
    EXPECT_EQ(job.Pages(), pages);

    ASSERT_TRUE(job.WriteDocument());
    EXPECT_EQ(PageSizes((dir / "doc.pdf").string()),
              (std::vector<std::string>{"100 80", "101 80", "102 80"}));
    // Discard returns the number of source files deleted: all 3, since the write was complete and
    // sources are not kept.
    EXPECT_EQ(job.Discard(), 3);
    for (const std::string& page : pages) EXPECT_FALSE(fs::exists(page)) << page;
}

TEST_F(DocumentTest, PagesStayWheneverTheDocumentIsNotCompleteOrSourcesAreKept) {
    const std::string good = WriteImage(dir, "good.jpg", MakePage(90, 60, {0, 0, 0}));
    const std::string bad = (dir / "bad.png").string();
    test::WriteFileBytes(bad, "garbage");
    struct Case {
        const char* what;
        CDocumentJob::Kind kind;
        bool keepSource;
        std::vector<std::string> pages;
        bool write;
        bool written;
    };
    // Failed writes, no write at all, and kept sources each leave every source file in place and
    // Discard at 0.
    const std::vector<Case> cases = {
        {"PDF with an unreadable page", CDocumentJob::kPdf, false, {good, bad}, true, false},
        {"TIF with an unreadable page", CDocumentJob::kTif, false, {good, bad}, true, false},
        {"cancelled without writing", CDocumentJob::kPdf, false, {good, bad}, false, false},
        {"written, sources kept", CDocumentJob::kTif, true, {good}, true, true},
    };
    for (const Case& c : cases) {
        const std::string document =
            (dir / (c.kind == CDocumentJob::kPdf ? "d.pdf" : "d.tif")).string();
        CDocumentJob job(document, c.kind, JobSettings(0, c.keepSource));
        for (const std::string& page : c.pages) job.AppendPage(page);
        if (c.write) {
            EXPECT_EQ(job.WriteDocument(), c.written) << c.what;
        }
        EXPECT_EQ(job.Discard(), 0) << c.what;
        for (const std::string& page : c.pages) EXPECT_TRUE(fs::exists(page)) << c.what;
    }
    // A job without pages fails and creates no file.
    CDocumentJob empty((dir / "empty.tif").string(), CDocumentJob::kTif, JobSettings(0, false));
    EXPECT_FALSE(empty.WriteDocument());
    EXPECT_FALSE(fs::exists(dir / "empty.tif"));
}

TEST_F(DocumentTest, TifJobWritesEveryPageInTheColourModeOfItsSettings) {
    std::vector<std::string> pages;
    for (int i = 0; i < 2; ++i) {
        pages.push_back(
            WriteImage(dir, "p" + std::to_string(i) + ".jpg", MakePage(160, 120, {40, 90, 200})));
    }
    CDocumentJob job((dir / "grey.tif").string(), CDocumentJob::kTif, JobSettings(1, true));
    for (const std::string& page : pages) job.AppendPage(page);
    // The colour types come from the job's settings, one per page, not from the images.
    EXPECT_EQ(job.ColourTypes(), (std::vector<ColorMode>{ColorMode::kGrey, ColorMode::kGrey}));
    ASSERT_TRUE(job.WriteDocument());
    const auto dirs = TiffDirectories((dir / "grey.tif").string());
    ASSERT_EQ(dirs.size(), 2u);
    for (const auto& d : dirs) {
        // Compression 7 is JPEG, photometric 1 is black-is-zero, one 8-bit sample.
        EXPECT_EQ(d.at(259), "7");
        EXPECT_EQ(d.at(262), "1");
        EXPECT_EQ(d.at(277), "1");
        EXPECT_EQ(d.at(258), "8");
    }
}

// Page operations of the page list: pages are plain names, no files needed
// except for deletion.
std::vector<int> Slots(const CDocumentJob& job) {
    // SlotPage gives the page index shown in each slot, or -1 for an empty slot.
    std::vector<int> slots;
    for (int i = 0; i < CDocumentJob::kSlotCount; ++i) slots.push_back(job.SlotPage(i));
    return slots;
}

TEST(DocumentJobPagingTest, FourSlotsPageThroughTheList) {
    CDocumentJob six("/nowhere/doc.tif", CDocumentJob::kTif, SystemSettings{});
    for (int i = 0; i < 6; ++i) six.AppendPage("/nowhere/p" + std::to_string(i) + ".jpg");
    // Six pages show the last four first. ShowPrevious moves back one page at a time until slot 0
    // shows page 0.
    EXPECT_EQ(Slots(six), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(six.ShowPrevious());
    EXPECT_TRUE(six.ShowPrevious());
    EXPECT_EQ(Slots(six), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(six.ShowPrevious());
    EXPECT_TRUE(six.ShowNext());
    EXPECT_EQ(Slots(six), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(six.ShowNext());
    EXPECT_FALSE(six.ShowNext());

    CDocumentJob three("/nowhere/doc.pdf", CDocumentJob::kPdf, SystemSettings{});
    for (int i = 0; i < 3; ++i) three.AppendPage("/nowhere/p" + std::to_string(i) + ".jpg");
    EXPECT_FALSE(three.ShowPrevious());
    EXPECT_FALSE(three.ShowNext());
    // Three pages fit in four slots, so neither direction moves and the fourth slot is empty.
    EXPECT_EQ(Slots(three), (std::vector<int>{0, 1, 2, -1}));
}

TEST(DocumentJobPagingTest, MovePutsThePageAtTheChosenPosition) {
    struct Case {
        int page;
        int position;
        std::vector<std::string> order;
    };
    // page is a 0-based index and position is 1-based. {3, 1} moves D to the front, and {1, 4}
    // moves B to the end.
    const std::vector<Case> cases = {
        {3, 1, {"D", "A", "B", "C"}},
        {0, 3, {"B", "C", "A", "D"}},
        {1, 4, {"A", "C", "D", "B"}},
        {2, 3, {"A", "B", "C", "D"}},  // already there
    };
    for (const Case& c : cases) {
        CDocumentJob job("/nowhere/doc.tif", CDocumentJob::kTif, SystemSettings{});
        for (const char* name : {"A", "B", "C", "D"}) job.AppendPage(name);
        job.MovePage(c.page, c.position);
        EXPECT_EQ(job.Pages(), c.order) << c.page << " to " << c.position;
        // The colour types move with their pages, so there are still four.
        EXPECT_EQ(job.ColourTypes().size(), 4u);
    }
}

TEST(DocumentJobPagingTest, DeleteRemovesTheFileAtOnce) {
    TempDir dir;
    CDocumentJob job((dir / "doc.pdf").string(), CDocumentJob::kPdf, SystemSettings{});
    std::vector<std::string> pages;
    for (int i = 0; i < 5; ++i) {
        pages.push_back((dir / ("p" + std::to_string(i) + ".jpg")).string());
        test::WriteFileBytes(pages.back(), "x");
        job.AppendPage(pages.back());
    }
    // Deletes the file at once, and the pages after it move up one.
    ASSERT_TRUE(job.DeletePage(1));
    EXPECT_FALSE(fs::exists(pages[1]));
    EXPECT_EQ(job.Pages(), (std::vector<std::string>{pages[0], pages[2], pages[3], pages[4]}));
    EXPECT_EQ(Slots(job), (std::vector<int>{0, 1, 2, 3}));
    // Only four pages remain, so index 4 is out of range and nothing is deleted.
    EXPECT_FALSE(job.DeletePage(4));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A TIF of several pages, made with the station's own writer.
std::string WriteMultiPageInput(const TempDir& dir, const std::string& name,
                                const std::vector<cv::Mat>& pages) {
    std::vector<std::string> files;
    for (size_t i = 0; i < pages.size(); ++i) {
        files.push_back(WriteImage(dir, name + std::to_string(i) + ".png", pages[i]));
    }
    const std::string path = (dir / name).string();
    MultiPageTiff tiff;
    EXPECT_TRUE(tiff.Open(path, static_cast<int>(files.size())));
    for (const std::string& file : files) EXPECT_TRUE(tiff.AddPage(file, ColorMode::kColor));
    EXPECT_TRUE(tiff.Close());
    // Only the TIF remains, so the document can take nothing but the TIF's pages.
    for (const std::string& file : files) fs::remove(file);
    return path;
}

TEST_F(DocumentTest, EveryPageOfAMultiPageTifGoesIntoTheDocument) {
    const std::string three =
        WriteMultiPageInput(dir, "three.tif",
                            {MakePage(120, 90, {0, 0, 255}), MakePage(130, 90, {0, 255, 0}),
                             MakePage(140, 90, {255, 0, 0})});
    const std::string single = WriteImage(dir, "one.jpg", MakePage(150, 90, {0, 0, 0}));

    // At 200 dpi, 120 pixels become 120 / 200 * 72 = 43.2 points and 90 become 32.4.
    ASSERT_TRUE(WriteMultiPagePdf((dir / "all.pdf").string(), {single, three}));
    // The TIF's pages state the writer's 200 dpi and get their size in
    // inches; the JPEG states none and keeps one point per pixel.
    EXPECT_EQ(PageSizes((dir / "all.pdf").string()),
              (std::vector<std::string>{"150 90", "43.2 32.4", "46.8 32.4", "50.4 32.4"}));

    // kReplace lets the job write under this exact name instead of a free one.
    CDocumentJob job((dir / "all.tif").string(), CDocumentJob::kTif, JobSettings(0, true),
                     NameClash::kReplace);
    job.AppendPage(three);
    job.AppendPage(single);
    ASSERT_TRUE(job.WriteDocument()) << job.Failure();
    const auto dirs = TiffDirectories((dir / "all.tif").string());
    ASSERT_EQ(dirs.size(), 4u);
    // The TIF's three pages come first, so directory 2 is its 140-pixel page. Directory 3 is the
    // JPEG, page "3 4".
    EXPECT_EQ(dirs[2].at(256), "140");
    EXPECT_EQ(dirs[3].at(297), "3 4");
}

// A JPEG goes into a PDF as it is, so one that is cut off or damaged would
// make a page no reader shows: it fails the PDF instead.
TEST_F(DocumentTest, ACutOffOrDamagedJpegFailsThePdf) {
    cv::Mat photo(480, 640, CV_8UC3);
    cv::randu(photo, 0, 256);
    // Blurred noise makes a JPEG with real content, large enough to cut and damage.
    cv::GaussianBlur(photo, photo, {9, 9}, 3);
    const std::string sound = WriteImage(dir, "sound.jpg", photo);
    const std::string bytes = test::ReadFileBytes(sound);
    // The cut copy keeps the first half of the bytes. The damaged copy has 400 bytes set to 0xFF
    // from a third of the way in.
    test::WriteFileBytes(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    std::string damaged = bytes;
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 400; ++i)
        damaged[i] = static_cast<char>(0xFF);
    test::WriteFileBytes(dir / "damaged.jpg", damaged);

    const std::string document = (dir / "doc.pdf").string();
    EXPECT_TRUE(WriteMultiPagePdf(document, {sound}));
    for (const char* bad : {"cut.jpg", "damaged.jpg"}) {
        std::string why;
        // WritePdfDocument returns an empty path on failure and puts a reason naming the bad file
        // into why.
        EXPECT_EQ(
            WritePdfDocument(document, {sound, (dir / bad).string()}, NameClash::kReplace, &why),
            "")
            << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << why;
    }
    EXPECT_EQ(PageSizes(document), std::vector<std::string>{"640 480"}) << "the older PDF stays";
}

// A failed TIF run leaves an older file of its name as it was, like a PDF.
TEST_F(DocumentTest, AFailedDocumentLeavesTheOlderFileOfItsName) {
    const std::string good = WriteImage(dir, "good.jpg", MakePage(90, 60, {0, 0, 0}));
    test::WriteFileBytes(dir / "bad.png", "garbage");
    for (const CDocumentJob::Kind kind : {CDocumentJob::kTif, CDocumentJob::kPdf}) {
        const std::string document =
            (dir / (kind == CDocumentJob::kTif ? "doc.tif" : "doc.pdf")).string();
        test::WriteFileBytes(document, "the older document");
        // kReplace, yet the older file may only be replaced by a complete document.
        CDocumentJob job(document, kind, JobSettings(0, false), NameClash::kReplace);
        job.AppendPage(good);
        job.AppendPage((dir / "bad.png").string());
        EXPECT_FALSE(job.WriteDocument());
        EXPECT_FALSE(job.Failure().empty());
        EXPECT_EQ(test::ReadFileBytes(document), "the older document") << document;
    }
    // Nothing but the inputs and the two older documents; no temporary file remains.
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"bad.png", "doc.pdf", "doc.tif", "good.jpg"}));
}

// A document the capture commands open under a generated name never
// replaces a file of that name (it takes the next free one); writing the
// same job again rebuilds its own file, and only then may its pages go.
TEST_F(DocumentTest, ANewDocumentTakesAFreeNameAndItsRebuildsReplaceIt) {
    test::WriteFileBytes(dir / "IMG00007.pdf", "an earlier run's document");
    std::vector<std::string> pages;
    for (int i = 0; i < 2; ++i)
        pages.push_back(
            WriteImage(dir, "p" + std::to_string(i) + ".jpg", MakePage(80 + i, 60, {0, 0, 0})));
    // No NameClash given: the existing IMG00007.pdf is kept and the job takes IMG00007-1.pdf.
    CDocumentJob job((dir / "IMG00007.pdf").string(), CDocumentJob::kPdf, JobSettings(0, false));
    for (const std::string& page : pages) job.AppendPage(page);
    ASSERT_TRUE(job.WriteDocument()) << job.Failure();
    EXPECT_EQ(job.DocumentPath(), (dir / "IMG00007-1.pdf").string());
    EXPECT_EQ(test::ReadFileBytes(dir / "IMG00007.pdf"), "an earlier run's document");
    // Moves the second page to position 1, so the rebuilt file lists 81 before 80.
    ASSERT_TRUE(job.MovePage(1, 1));
    ASSERT_TRUE(job.WriteDocument());
    EXPECT_EQ(job.DocumentPath(), (dir / "IMG00007-1.pdf").string());
    EXPECT_EQ(PageSizes(job.DocumentPath()), (std::vector<std::string>{"81 60", "80 60"}));
    // The rebuild replaced its own -1 file instead of taking yet another name.
    EXPECT_FALSE(fs::exists(dir / "IMG00007-2.pdf"));
    EXPECT_EQ(job.Discard(), 2);
}

// A full disk part-way through a document: failure with the reason, the
// older file of its name intact, no temporary file left.
TEST_F(DocumentTest, AFullDiskFailsEveryDocumentAndKeepsTheOlderFile) {
    cv::Mat noise(400, 600, CV_8UC3);
    cv::randu(noise, 0, 256);
    const std::string page = WriteImage(dir, "noise.jpg", noise);
    for (const CDocumentJob::Kind kind : {CDocumentJob::kPdf, CDocumentJob::kTif}) {
        const std::string document =
            (dir / (kind == CDocumentJob::kPdf ? "d.pdf" : "d.tif")).string();
        test::WriteFileBytes(document, "older");
        CDocumentJob job(document, kind, JobSettings(0, false), NameClash::kReplace);
        job.AppendPage(page);
        bool written = true;
        {
            // Writes past 20000 bytes fail only inside this scope; the job then reports the
            // system's "File too large" text.
            test::FileSizeLimit limit(20000);
            ASSERT_TRUE(limit.Active());
            written = job.WriteDocument();
        }
        EXPECT_FALSE(written) << document;
        EXPECT_EQ(job.Failure(), "File too large") << document;
        EXPECT_EQ(test::ReadFileBytes(document), "older") << document;
        // Nothing is deleted after a failed write, and the page stays.
        EXPECT_EQ(job.Discard(), 0);
        EXPECT_TRUE(fs::exists(page));
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"d.pdf", "d.tif", "noise.jpg"}));
}

// A first run: the diagnostic log's folder does not exist yet, and writing
// the failure's log line creates it. The reason must still be the full disk.
TEST_F(DocumentTest, AFullDiskOnAFirstRunIsReportedAsAFullDisk) {
    // A log file whose folders do not exist yet; the previous log file is put back at the end.
    const fs::path log = dir / "new-home" / "share" / "log.log";
    const fs::path oldLog = DiagnosticLog().File();
    DiagnosticLog().SetFile(log);
    cv::Mat noise(400, 600, CV_8UC3);
    cv::randu(noise, 0, 256);
    const std::string page = WriteImage(dir, "noise.jpg", noise);
    CDocumentJob job((dir / "d.pdf").string(), CDocumentJob::kPdf, JobSettings(0, false),
                     NameClash::kReplace);
    job.AppendPage(page);
    bool written = true;
    {
        test::FileSizeLimit limit(20000);
        ASSERT_TRUE(limit.Active());
        written = job.WriteDocument();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(job.Failure(), "File too large");
    // The log line was written, so its folder was made on the way.
    EXPECT_TRUE(fs::exists(log));
    DiagnosticLog().SetFile(oldLog);
}

}  // namespace
}  // namespace velmora
