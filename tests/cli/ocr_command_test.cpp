/*
 * Drives the ocr, orientation and pdf commands through RunCli, which wraps test::Cli and hands
 * back its status, standard output and standard error. Pages are drawn with OpenCV's FreeType
 * module from a CJK font file and written as PNG into a temporary folder. Tests that need
 * recognition skip when LocateOcrTemplate finds no template or the font file is absent. The tests
 * check the text file's bytes, the .doc fallback under an empty PATH, the PDF text read back by
 * pdftotext, and a write cut short by a file size limit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_run_fixture.h"
#include "recognition/ocr_text.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The font every drawn page is rendered from; CanRecognise checks that it exists before any
// drawing.
const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Copies the run's two streams into the caller's strings, so one pair can be reused across calls;
// each call overwrites both.
int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err) {
    const test::CliRun run = test::Cli(args);
    out = run.out;
    err = run.err;
    return run.status;
}

TEST(OcrCommand, UsageAndUnreadableImage) {
    test::TempDir dir;
    std::string out, err;
    // No image path, or two paths for ocr, is a usage error with status 2.
    EXPECT_EQ(RunCli({"ocr"}, out, err), 2);
    EXPECT_EQ(RunCli({"ocr", "a.png", "b.png"}, out, err), 2);
    EXPECT_EQ(RunCli({"orientation"}, out, err), 2);
    // A file named .png whose bytes are not an image makes both commands fail with status 1 rather
    // than the usage status 2.
    test::WriteFileBytes(dir / "junk.png", "not an image");
    EXPECT_EQ(RunCli({"ocr", "--config", (dir / "Sys.ini").string(), (dir / "junk.png").string()},
                     out, err),
              1);
    EXPECT_EQ(RunCli({"orientation", (dir / "junk.png").string()}, out, err), 1);
}

// Two printed lines of Chinese, as a photo of a page would give them.
cv::Mat PrintedPage() {
    auto ft = cv::freetype::createFreeType2();
    // The second argument is the face index inside the .ttc font collection.
    ft->loadFontData(kFont, 2);
    // The page is 260 by 700 pixels with three 8-bit channels and a light grey background; the
    // text is near-black at height 40.
    cv::Mat page(260, 700, CV_8UC3, cv::Scalar(225, 228, 230));
    ft->putText(page, "我们的国家和人民", {40, 80}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA,
                true);
    ft->putText(page, "都在发展", {40, 180}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA, true);
    return page;
}

// True only when a trained template is found and the font file exists; recognising the drawn page
// needs both.
bool CanRecognise() { return !LocateOcrTemplate().empty() && std::filesystem::exists(kFont); }

// Two printed lines of Chinese as a photo the command reads.
class PrintedPageTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp stops the test body from running; the page is written to m_image only
    // when both the template and the font are present.
    void SetUp() override {
        if (LocateOcrTemplate().empty()) {
            GTEST_SKIP() << "no trained template (VELMORA_BUILD_TEMPLATE=OFF)";
        }
        const char* font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
        if (!std::filesystem::exists(font)) {
            GTEST_SKIP() << "fonts-noto-cjk missing";
        }
        auto ft = cv::freetype::createFreeType2();
        ft->loadFontData(font, 2);
        cv::Mat page(260, 700, CV_8UC3, cv::Scalar(225, 228, 230));
        ft->putText(page, "我们的国家和人民", {40, 80}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA,
                    true);
        ft->putText(page, "都在发展", {40, 180}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA, true);
        // Saved as PNG because m_image ends in .png.
        cv::imwrite(m_image, page);
    }
    // Uses a settings file inside the temporary folder, and -o names the output path whose
    // extension the tests vary.
    int Ocr(const std::string& output, std::string& out, std::string& err) {
        return RunCli({"ocr", "--config", (m_dir / "Sys.ini").string(), m_image, "-o", output}, out,
                      err);
    }

    // m_dir is declared before m_image, so it is constructed first and m_image's initializer can
    // use it.
    test::TempDir m_dir;
    const std::string m_image = (m_dir / "page.png").string();
};

// Through the whole command: the text file is UTF-8 with one "\n" per
// line and no carriage returns.
TEST_F(PrintedPageTest, WritesUtf8TextWithOneLineBreakPerLine) {
    std::string out, err;
    const std::string text = (m_dir / "page.txt").string();
    ASSERT_EQ(Ocr(text, out, err), 0) << err;
    // On success the command prints the written path and one newline on standard output.
    EXPECT_EQ(out, text + "\n");
    const std::string bytes = test::ReadFileBytes(text);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    const size_t firstBreak = bytes.find('\n');
    ASSERT_NE(firstBreak, std::string::npos) << bytes;
    // A second newline after the first shows that the last line also ends with one.
    EXPECT_NE(bytes.find('\n', firstBreak + 1), std::string::npos) << bytes;  // final newline
    EXPECT_NE(bytes.find("国家"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("发展"), std::string::npos) << bytes;
    // The first line's text must come before the second's, so lines keep the page's top-to-bottom
    // order.
    EXPECT_LT(bytes.find("国家"), bytes.find("发展"));
}

// "-o OUT.doc" without LibreOffice on $PATH: the text goes to OUT.txt,
// and the command says so.
TEST_F(PrintedPageTest, WordDocumentFallsBackToTextBesideIt) {
    // An empty folder as the only PATH entry leaves no external program to be found.
    std::filesystem::create_directory(m_dir / "empty-bin");
    // getenv may return null; an unset PATH is then restored as empty.
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (m_dir / "empty-bin").string().c_str(), 1);
    std::string out, err;
    const int status = Ocr((m_dir / "page.doc").string(), out, err);
    // PATH is restored before any assertion, so a failing check cannot leave it changed for later
    // tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(out, (m_dir / "page.txt").string() + "\n");
    // No .doc is left behind; only the .txt is written.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "page.doc"));
    EXPECT_NE(test::ReadFileBytes(m_dir / "page.txt").find("国家"), std::string::npos);
}

// `pdf --ocr`: pdftotext gives back what the recogniser read, character for
// character (whitespace aside), in the page's line order.
TEST(OcrCommand, SearchablePdfGivesBackTheRecognisedText) {
    if (LocateOcrTemplate().empty()) {
        GTEST_SKIP() << "no trained template (VELMORA_BUILD_TEMPLATE=OFF)";
    }
    const char* font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    // command -v run through the shell reports whether pdftotext is on PATH; a non-zero exit skips
    // the test.
    if (!std::filesystem::exists(font) ||
        std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "fonts-noto-cjk or pdftotext (poppler-utils) missing";
    }
    auto ft = cv::freetype::createFreeType2();
    ft->loadFontData(font, 2);
    // A larger page than PrintedPage's, with CJK punctuation closing each line, so the comparison
    // covers punctuation as well as characters.
    cv::Mat page(300, 760, CV_8UC3, cv::Scalar(225, 228, 230));
    ft->putText(page, "我们的国家和人民，", {40, 90}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA,
                true);
    ft->putText(page, "都在发展。", {40, 200}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA, true);
    test::TempDir dir;
    const std::string image = (dir / "page.png").string();
    cv::imwrite(image, page);
    const std::string config = (dir / "Sys.ini").string();
    std::string out, err;
    // The ocr run's text file is the reference that each PDF's text must match.
    ASSERT_EQ(
        RunCli({"ocr", "--config", config, image, "-o", (dir / "page.txt").string()}, out, err), 0)
        << err;
    ASSERT_EQ(
        RunCli({"pdf", "--ocr", "--config", config, (dir / "doc.pdf").string(), image}, out, err),
        0)
        << err;
    // "-" sends the text to standard output, and 2>&1 folds any error message into the returned
    // string, which would then fail the comparison.
    const std::string pdfText =
        test::RunCommand("pdftotext " + test::ShellQuote((dir / "doc.pdf").string()) + " - 2>&1");
    // Removes spaces, newlines, form feeds and carriage returns, where pdftotext's layout differs
    // from the text file; multi-byte UTF-8 bytes never match these ASCII bytes, so every character
    // is kept.
    auto squeeze = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f' || c == '\r'; });
        return text;
    };
    const std::string recognised = squeeze(test::ReadFileBytes(dir / "page.txt"));
    EXPECT_NE(recognised.find("国家"), std::string::npos) << recognised;
    EXPECT_EQ(squeeze(pdfText), recognised) << pdfText;
    // Without --ocr (and SearchablePdf off) the PDF has no text.
    ASSERT_EQ(RunCli({"pdf", "--config", config, (dir / "plain.pdf").string(), image}, out, err),
              0);
    // An empty result after squeezing means the plain PDF yields no text at all.
    EXPECT_EQ(squeeze(test::RunCommand("pdftotext " +
                                       test::ShellQuote((dir / "plain.pdf").string()) + " - 2>&1")),
              "");
    // [OCR] SearchablePdf=TRUE in the settings file does what --ocr does.
    test::WriteFileBytes(dir / "On.ini", "[OCR]\nSearchablePdf=TRUE\n");
    // No --ocr here: only the settings file written above can turn the text layer on.
    ASSERT_EQ(
        RunCli({"pdf", "--config", (dir / "On.ini").string(), (dir / "on.pdf").string(), image},
               out, err),
        0);
    EXPECT_EQ(squeeze(test::RunCommand("pdftotext " + test::ShellQuote((dir / "on.pdf").string()) +
                                       " - 2>&1")),
              recognised);
}

// The text file named by -o on a full disk: the run fails and says why, the
// older file stays whole, and no empty or cut file is left.
TEST(OcrCommand, AFullDiskLeavesTheOlderTextFile) {
    // Recognition is needed so that the command gets as far as writing the text.
    if (!CanRecognise()) GTEST_SKIP() << "no trained template or no fonts-noto-cjk";
    test::TempDir dir;
    const std::string image = (dir / "page.png").string();
    cv::imwrite(image, PrintedPage());
    const std::string text = (dir / "page.txt").string();
    // Older content whose survival is checked after the failed write.
    test::WriteFileBytes(text, "older");
    std::string out, err;
    int status = 0;
    {
        // An 8-byte file size limit, in force only inside this block, is smaller than the
        // recognised text; Active confirms the limit was set.
        test::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Active());
        status =
            RunCli({"ocr", "--config", (dir / "Sys.ini").string(), image, "-o", text}, out, err);
    }
    EXPECT_EQ(status, 1);
    // "File too large" is the system's message for a write beyond the size limit.
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFileBytes(text), "older");
    // Exactly two entries remain, the image and the older text file, so no temporary or partial
    // file and no settings file were left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

}  // namespace
}  // namespace velmora
