#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_process_fixture.h"
#include "cli_run_fixture.h"
#include "output/ini_file.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::CliRun;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What `velmora-cli process` does to files: a capture is a new file, and
// nothing the operator did not ask to replace is ever touched.
class FileSafetyTest : public ::testing::Test {
protected:
    FileSafetyTest() {
        setenv("XDG_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
        m_image = Page("page.png", cv::Scalar(190, 200, 210), 300, 400);
        m_config = (m_dir / "Sys.ini").string();
        m_out = (m_dir / "out").string();
    }
    std::string Page(const std::string& name, const cv::Scalar& colour, int rows = 120,
                     int cols = 160) {
        cv::Mat frame(rows, cols, CV_8UC3, colour);
        cv::putText(frame, name, {10, rows / 2}, cv::FONT_HERSHEY_SIMPLEX, 0.6, {30, 30, 30}, 2);
        const std::string path = (m_dir / name).string();
        cv::imwrite(path, frame);
        return path;
    }
    std::vector<std::string> Process(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"process",
                                         "--config",
                                         m_config,
                                         "--set",
                                         "FILE/FOLDPATH=" + m_out,
                                         "--set",
                                         "IMAGE/DATEFOLDER=FALSE"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    TempDir m_dir;
    std::string m_image, m_config, m_out;
};

// Every way two captures came to share a name once: the number not stored
// (here given twice), two runs in one second of time naming, one free name
// for two images. The second capture takes the next free name; the first
// file stays as it was.
TEST_F(FileSafetyTest, ACaptureNeverReplacesAFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int runs;
        bool sameName;  // both captures were named alike (time naming: when in one second)
    };
    const Case cases[] = {
        {"prefix naming, the same number twice",
         {"--set", "FILE/TypeofImageName=0", "--set", "IMAGE/INDEX=7", m_image},
         2,
         true},
        {"time naming, two runs", {"--set", "FILE/TypeofImageName=1", m_image}, 2, false},
        {"one free name, two images",
         {"--set", "FILE/TypeofImageName=2", "--name", "doc", m_image, m_image},
         1,
         true},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_out);
        std::vector<std::string> printed;
        for (int run = 0; run < c.runs; ++run) {
            const CliRun result = Cli(Process(c.args));
            ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
            printed.insert(printed.end(), result.lines.begin(), result.lines.end());
        }
        ASSERT_EQ(printed.size(), 2u) << c.what;
        EXPECT_NE(printed[0], printed[1]) << c.what;
        const std::string first = fs::path(printed[0]).stem().string();
        const std::string second = fs::path(printed[1]).stem().string();
        if (c.sameName || second.rfind(first, 0) == 0) {
            EXPECT_EQ(second, first + "-1") << c.what;
        }
        for (const std::string& path : printed) EXPECT_FALSE(cv::imread(path).empty()) << path;
    }
}

// A document whose sources were deleted once it was written must never be
// replaced by the next run's document of the same name.
TEST_F(FileSafetyTest, ADocumentNeverReplacesAnEarlierOne) {
    const std::vector<std::string> args = {
        "--set", "FILE/TypeofImageName=0", "--set", "IMAGE/INDEX=7", "--set", "IMAGE/PDFORTIF=2",
        "--set", "OTHER/SRC=FALSE",        m_image, m_image};
    CliRun run = Cli(Process(args));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[2], m_out + "/IMG00007.pdf");
    EXPECT_FALSE(fs::exists(run.lines[0])) << "the sources went once the PDF was read back";
    const std::string first = ReadFileBytes(m_out + "/IMG00007.pdf");
    run = Cli(Process(args));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines.back(), m_out + "/IMG00007-1.pdf");
    EXPECT_EQ(ReadFileBytes(m_out + "/IMG00007.pdf"), first);
}

TEST_F(FileSafetyTest, ABarcodeNamedCaptureNeverReplacesTheEarlierOne) {
    if (!test::HaveProgram("qrencode")) GTEST_SKIP() << "qrencode is needed to make QR codes";
    const std::string code = (m_dir / "code.png").string();
    test::RunCommand("qrencode -s 8 -m 4 -o " + test::ShellQuote(code) + " INV-7");
    cv::Mat page(600, 800, CV_8UC3, cv::Scalar(235, 235, 235));
    const cv::Mat qr = cv::imread(code);
    ASSERT_FALSE(qr.empty());
    qr.copyTo(page(cv::Rect(300, 150, qr.cols, qr.rows)));
    cv::imwrite(code, page);
    std::vector<std::string> printed;
    for (int run = 0; run < 2; ++run) {
        const CliRun result = Cli(Process({"--set", "OTHER/RECOGNIZE=TRUE", code}));
        ASSERT_EQ(result.status, 0) << result.err;
        printed.insert(printed.end(), result.lines.begin(), result.lines.end());
    }
    EXPECT_EQ(printed, (std::vector<std::string>{m_out + "/INV-7.jpg", m_out + "/INV-7-1.jpg"}));
}

// A page is never saved under the form of the program's temporary files
// (the sweep of abandoned ones looks for it), and a file of a similar shape
// that is already in the folder survives every run.
TEST_F(FileSafetyTest, NoPageTakesTheTemporaryFormAndNoSuchFileIsSwept) {
    fs::create_directories(m_out);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string users = m_out + "/.velmora-" + std::to_string(child) + "-invoice.jpg";
    WriteFileBytes(users, "a page of the user's");
    const timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, users.c_str(), old, 0), 0);

    CliRun run = Cli(
        Process({"--set", "FILE/TypeofImageName=2", "--name", ".velmora-99999-contract", m_image}));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "temporary files")) << run.err;
    run = Cli(Process({m_image}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(ReadFileBytes(users), "a page of the user's");
    for (const auto& entry : fs::directory_iterator(m_out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.path().string() == users || name.rfind(".velmora-", 0) != 0) << name;
    }

    if (!test::HaveProgram("qrencode")) GTEST_SKIP() << "qrencode is needed to make QR codes";
    const std::string code = (m_dir / "code.png").string();
    test::RunCommand("qrencode -s 8 -m 4 -o " + test::ShellQuote(code) + " .velmora-4242-invoice");
    cv::Mat page(600, 800, CV_8UC3, cv::Scalar(235, 235, 235));
    const cv::Mat qr = cv::imread(code);
    ASSERT_FALSE(qr.empty());
    qr.copyTo(page(cv::Rect(300, 150, qr.cols, qr.rows)));
    cv::imwrite(code, page);
    run = Cli(Process({"--set", "OTHER/RECOGNIZE=TRUE", code}));
    ASSERT_EQ(run.lines.size(), 1u) << run.err;
    EXPECT_NE(fs::path(run.lines[0]).filename().string().rfind(".velmora-", 0), 0u) << run.lines[0];
}

// When the running number cannot be stored (a settings file the operator
// may not write, a full disk), the run says so and fails, and the next run,
// counting from the old number, still does not replace the page.
TEST_F(FileSafetyTest, ARunningNumberThatCannotBeStoredIsReportedAndReplacesNothing) {
    const std::vector<std::string> args = {"process",
                                           "--config",
                                           m_config,
                                           "--set",
                                           "FILE/FOLDPATH=" + m_out,
                                           "--set",
                                           "IMAGE/DATEFOLDER=FALSE",
                                           m_image};
    const auto check = [&](const std::string& what, int status, const std::string& out,
                           const std::string& err, const std::string& expected) {
        EXPECT_EQ(status, 1) << what << ": " << err;
        EXPECT_TRUE(Contains(err, "cannot store the running number")) << what << ": " << err;
        EXPECT_EQ(out, expected + "\n") << what;
    };

    // A settings file too large for what the disk still takes, while a page
    // fits: the file size limit stands in for the full disk.
    std::string padded = "[IMAGE]\nINDEX=7\n[FILE]\nTypeofImageName=0\n";
    for (int i = 0; i < 2000; ++i) padded += "; a long comment the operator keeps in the file\n";
    WriteFileBytes(m_config, padded);
    for (const char* page : {"IMG00007.jpg", "IMG00007-1.jpg"}) {
        test::FileSizeLimit limit(60000);
        ASSERT_TRUE(limit.Active());
        const CliRun run = Cli(args);
        check("full disk", run.status, run.out, run.err, m_out + "/" + page);
    }
    EXPECT_EQ(ReadFileBytes(m_config), padded);

    // A read-only settings file; a program started by root runs as
    // "nobody", whom the permission stops.
    fs::remove_all(m_out);
    fs::permissions(m_dir.Path(), fs::perms::all);
    fs::create_directory(m_out);
    fs::permissions(m_out, fs::perms::all);
    WriteFileBytes(m_config, "[IMAGE]\nINDEX=7\n[FILE]\nTypeofImageName=0\n");
    ::chmod(m_config.c_str(), 0444);
    const test::CliProcessRun first = test::RunCliProcess(args, true);
    if (first.status == 126 || first.status == 127)
        GTEST_SKIP() << "the program cannot run as nobody here";
    check("read-only", first.status, first.out, first.err, m_out + "/IMG00007.jpg");
    const std::string firstPage = ReadFileBytes(m_out + "/IMG00007.jpg");
    const test::CliProcessRun second = test::RunCliProcess(args, true);
    check("read-only", second.status, second.out, second.err, m_out + "/IMG00007-1.jpg");
    EXPECT_EQ(ReadFileBytes(m_out + "/IMG00007.jpg"), firstPage);
    EXPECT_EQ(IniFile(m_config).ReadString("IMAGE", "INDEX"), "7");
}

// A file given as the settings that is no settings file (a photo) is
// refused by every command and never changed.
TEST_F(FileSafetyTest, ASettingsFileThatIsNotTextIsRefusedAndLeftAlone) {
    cv::Mat photo(200, 300, CV_8UC3);
    cv::randu(photo, 0, 256);
    const std::string jpeg = (m_dir / "photo.jpg").string();
    cv::imwrite(jpeg, photo);
    const std::string before = ReadFileBytes(jpeg);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"process", "--config", jpeg, m_image},
          std::vector<std::string>{"barcode", "--config", jpeg, m_image},
          std::vector<std::string>{"process", "--config", jpeg, "--set", "IMAGE/COLOR=1",
                                   m_image}}) {
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_TRUE(Contains(run.err, "is not a settings file")) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_EQ(ReadFileBytes(jpeg), before);
}

// --set values pass the file's read rules: a key the file has not, or a
// value the rules would replace, is an error before anything is captured.
TEST_F(FileSafetyTest, SetValuesTheReadRulesWouldReplaceAreRefused) {
    const std::string tooLong = "FILE/FOLDPATH=" + m_out + "/" + std::string(300, 'x');
    const char* const refused[] = {
        "IMAGE/COLOUR=2",  "IMAGE/COLOR=abc",         "IMAGE/COLOR=3",       "IMAGE/SHADOW=true",
        "SOUND/Play=TRUE", "IMAGE/INDEX=2147483648",  "FILE/PREFIX=../../x", "OTHER/ROTATION=45",
        "novalue",         "POSITION/Document=1,2,3", "IMAGE/INDEX=-5"};
    std::vector<std::string> cases(std::begin(refused), std::end(refused));
    cases.push_back(tooLong);
    for (const std::string& setting : cases) {
        const CliRun run = Cli(Process({"--set", setting, m_image}));
        EXPECT_EQ(run.status, 2) << setting << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "--set")) << run.err;
        EXPECT_TRUE(run.out.empty()) << setting;
    }
    EXPECT_FALSE(fs::exists(m_out)) << "nothing was captured";
    EXPECT_EQ(
        Cli(Process({"--set", "image/xdpi=300", "--set", "WaterMark/Name= 空格 ", m_image})).status,
        0)
        << "names match without regard to case; blanks round-trip";
}

// Paths a stored setting would make: a FOLDPATH too long to read whole is
// refused (not cut to another folder), a prefix that would leave the folder
// reads as the default, and only the folder in use is ever created.
TEST_F(FileSafetyTest, OnlyTheOutputFolderAsStoredIsUsedOrCreated) {
    const std::string longRoot =
        m_dir.Path().string() + "/" + std::string(150, 'a') + "/" + std::string(150, 'b');
    WriteFileBytes(m_config, "[FILE]\nFOLDPATH=" + longRoot + "\n");
    CliRun run = Cli({"process", "--config", m_config, m_image});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "FILE/FOLDPATH is longer than the 259 characters")) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(m_dir / std::string(150, 'a'))) << "no folder, cut or not, was made";
    EXPECT_FALSE(fs::exists(m_dir / "pictures"));
    EXPECT_TRUE(Contains(ReadFileBytes(m_config), longRoot)) << "the stored path is kept whole";

    fs::remove(m_config);
    WriteFileBytes(m_config, "[FILE]\nPREFIX=../../x\nTypeofImageName=0\n");
    run = Cli(Process({m_image}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, std::vector<std::string>{m_out + "/IMG00000.jpg"});

    // A fresh settings file with the root given for the run: the default
    // picture folder and its day folder are not made.
    fs::remove(m_config);
    run = Cli({"process", "--config", m_config, "--set", "FILE/FOLDPATH=" + m_out, m_image});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(m_dir / "pictures")) << "only the folder in use is created";
}

// An output named on the command line may replace a file of its name, but
// never one of the inputs.
TEST_F(FileSafetyTest, AnOutputThatIsAnInputIsRefused) {
    const std::string tif = (m_dir / "scan.tif").string();
    ASSERT_EQ(Cli({"tiff", "--config", m_config, tif, m_image}).status, 0);
    const std::string tifBytes = ReadFileBytes(tif);
    const std::string other = Page("other.jpg", cv::Scalar(10, 200, 10));
    const std::string otherBytes = ReadFileBytes(other);
    const std::string pngBytes = ReadFileBytes(m_image);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string bytes;
    };
    const Case cases[] = {
        {{"tiff", tif, m_image, tif}, tif, tifBytes},
        {{"tiff", "--color", "2", (m_dir / "scan").string() + "/../scan.tif", tif}, tif, tifBytes},
        {{"merge", other, m_image, (m_dir / "other").string()}, other, otherBytes},
        {{"ocr", "-o", m_image, m_image}, m_image, pngBytes},
    };
    fs::create_directory(m_dir / "scan");
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, {"--config", m_config});
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.out;
        EXPECT_TRUE(Contains(run.err, "refusing to overwrite")) << run.err;
        EXPECT_EQ(ReadFileBytes(c.input), c.bytes) << c.input << " was changed";
    }
}

// Merge mode pairs the run's pages in order: 1 with 2, 3 with 4. An odd
// last page is kept and reported, never dropped.
TEST_F(FileSafetyTest, MergeModePairsThePagesInOrder) {
    const std::string pages[] = {Page("p1.png", {0, 0, 200}, 100), Page("p2.png", {0, 200, 0}, 110),
                                 Page("p3.png", {200, 0, 0}, 120),
                                 Page("p4.png", {90, 90, 90}, 130)};
    const std::vector<std::string> merge = {"--set", "OTHER/MERGE=TRUE", "--set",
                                            "FILE/TypeofImageName=0"};
    std::vector<std::string> args = merge;
    args.insert(args.end(), {pages[0], pages[1], pages[2]});
    CliRun run = Cli(Process(args));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "需要两张图像才能合并")) << run.err;
    ASSERT_EQ(run.lines.size(), 4u) << run.out;  // three pages and one merged pair
    const cv::Mat merged = cv::imread(run.lines[2]);
    ASSERT_EQ(merged.size(), cv::Size(160, 210)) << "pages 1 and 2, one above the other";
    EXPECT_GT(merged.at<cv::Vec3b>(5, 150)[2], 150) << "page 1 on top";
    EXPECT_GT(merged.at<cv::Vec3b>(205, 150)[1], 150) << "page 2 below";
    for (const std::string& path : run.lines) EXPECT_TRUE(fs::exists(path)) << path;

    fs::remove_all(m_out);
    args = merge;
    args.insert(args.end(), {pages[0], pages[1], pages[2], pages[3]});
    run = Cli(Process(args));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 6u);
    EXPECT_EQ(cv::imread(run.lines[2]).size(), cv::Size(160, 210));
    EXPECT_EQ(cv::imread(run.lines[5]).size(), cv::Size(160, 250));
}

// Numbers at their ends: the running number stops at its largest value
// (the sanitizer build fails on any signed overflow), and a page too long
// for JPEG says so.
TEST_F(FileSafetyTest, NumbersAtTheirLimitsAreHandled) {
    CliRun run = Cli(Process(
        {"--set", "FILE/TypeofImageName=0", "--set", "IMAGE/INDEX=2147483647", m_image, m_image}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{m_out + "/IMG2147483647.jpg",
                                                   m_out + "/IMG2147483647-1.jpg"}));
    EXPECT_EQ(IniFile(m_config).ReadString("IMAGE", "INDEX"), "2147483647");

    const std::string tall = (m_dir / "tall.png").string();
    cv::imwrite(tall, cv::Mat(100000, 3, CV_8UC3, cv::Scalar(200, 200, 200)));
    run = Cli(Process({tall}));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "beyond JPEG's 65535-pixel limit")) << run.err;
}

}  // namespace
}  // namespace velmora
