/*
 * Runs the process command through test::Cli on a PNG drawn with OpenCV, checking status, printed
 * paths, written files and the settings file left behind. ProcessCommandTest uses paths with
 * spaces and non-ASCII names. Its Base list fixes the output folder, numbered names and no date
 * subfolder, so each page is named IMG plus its running number. The number is kept in the settings
 * file as IMAGE/INDEX, while --set values apply only to the run. Later tests cover default naming,
 * document and merge modes, and eight concurrent processes sharing one settings file through
 * CCliProcess.
 */
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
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
using test::TempDir;

using test::Cli;
using test::CliRun;

class ProcessCommandTest : public ::testing::Test {
protected:
    ProcessCommandTest() {
        // XDG_PICTURES_DIR is pointed into the temporary folder for the whole process; the last
        // argument 1 overwrites any existing value.
        setenv("XDG_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
        // A name with a space and non-ASCII characters checks that such paths pass through
        // unchanged.
        m_image = (m_dir / "扫描 页.png").string();
        cv::Mat frame(300, 400, CV_8UC3, cv::Scalar(190, 200, 210));
        cv::putText(frame, "Velmora", {40, 160}, cv::FONT_HERSHEY_SIMPLEX, 2, {30, 30, 30}, 4);
        cv::imwrite(m_image, frame);
        // The settings file's folder does not exist yet.
        m_config = (m_dir / "新 配置" / "Sys.ini").string();  // its folder is made too
        m_out = (m_dir / "输出 目录").string();
    }
    // Each --set is a SECTION/KEY=value pair; TypeofImageName=0 gives the IMG00000-style names the
    // tests expect.
    std::vector<std::string> Base() {
        return {"process",
                "--config",
                m_config,
                "--set",
                "FILE/FOLDPATH=" + m_out,
                "--set",
                "FILE/TypeofImageName=0",
                "--set",
                "IMAGE/DATEFOLDER=FALSE"};
    }
    TempDir m_dir;
    std::string m_image, m_config, m_out;
};

TEST_F(ProcessCommandTest, WritesEveryFormatAndKeepsTheRunningNumber) {
    struct Case {
        std::string format, color, extension;
        int channels;
    };
    // Each case gives IMG_FORMAT, COLOR, the expected extension and the channel count; the COLOR 2
    // case expects .tif although its format is 0.
    const Case cases[] = {{"0", "0", ".jpg", 3}, {"0", "1", ".jpg", 1}, {"0", "2", ".tif", 1},
                          {"1", "0", ".BMP", 3}, {"3", "1", ".PNG", 1}, {"4", "0", ".TIF", 3}};
    int index = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = Base();
        args.insert(args.end(), {"--set", "IMAGE/IMG_FORMAT=" + c.format, "--set",
                                 "IMAGE/COLOR=" + c.color, m_image});
        const CliRun run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        char name[32];
        // Each run takes the next number, so the six runs print IMG00000 to IMG00005.
        std::snprintf(name, sizeof name, "/IMG%05d", index++);
        ASSERT_EQ(run.lines, std::vector<std::string>{m_out + name + c.extension});
        // IMREAD_UNCHANGED keeps the channel count as written, so a grey file reads back with one
        // channel.
        const cv::Mat written = cv::imread(run.lines[0], cv::IMREAD_UNCHANGED);
        EXPECT_EQ(written.channels(), c.channels) << c.extension;
        EXPECT_EQ(written.size(), cv::Size(c.extension == ".tif" ? 400 : 400, 300));
    }
    IniFile stored(m_config);
    // Six pages were written, so the stored next number is 6.
    EXPECT_EQ(stored.ReadString("IMAGE", "INDEX"), "6");
    EXPECT_EQ(stored.ReadString("IMAGE", "COLOR"), "0") << "--set values are not stored";
}

TEST_F(ProcessCommandTest, SeveralImagesInOneRun) {
    std::vector<std::string> args = Base();
    args.insert(args.end(), {m_image, m_image});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Two inputs in one run take consecutive numbers.
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{m_out + "/IMG00000.jpg", m_out + "/IMG00001.jpg"}));
}

TEST_F(ProcessCommandTest, ErrorsGoToStandardErrorWithAFailingStatus) {
    // A missing input fails with status 1, names the file on standard error and prints no path.
    CliRun run = Cli({"process", "--config", m_config, (m_dir / "missing.png").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.png"), std::string::npos);
    EXPECT_TRUE(run.out.empty());

    // A --set without "=", a command with no input image, and an unknown command are usage errors
    // with status 2.
    EXPECT_EQ(Cli({"process", "--config", m_config, "--set", "novalue", m_image}).status, 2);
    EXPECT_EQ(Cli({"process", "--config", m_config}).status, 2);
    EXPECT_EQ(Cli({"no-such-command"}).status, 2);
}

TEST_F(ProcessCommandTest, UnwritableOutputIsReportedAndLeavesNoFile) {
    test::WriteFileBytes(m_dir / "plain-file", "x");
    // A path under a regular file cannot become a folder, so creating it fails with the system's
    // "Not a directory" message.
    const std::string blocked = (m_dir / "plain-file" / "sub").string();
    const CliRun run = Cli({"process", "--config", m_config, "--set", "FILE/FOLDPATH=" + blocked,
                            "--set", "IMAGE/DATEFOLDER=FALSE", m_image});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot create the output folder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Not a directory"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

TEST_F(ProcessCommandTest, BlackAndWhitePageIsOneBitTif) {
    std::vector<std::string> args = Base();
    args.insert(args.end(), {"--set", "IMAGE/COLOR=2", "--set", "IMAGE/XDPI=300", "--set",
                             "IMAGE/YDPI=300", m_image});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    const cv::Mat page = cv::imread(run.lines[0], cv::IMREAD_GRAYSCALE);
    EXPECT_EQ(page.cols, 400);
    // Every pixel is 0 or 255, as a one-bit image reads back in grey.
    EXPECT_EQ(cv::countNonZero((page != 0) & (page != 255)), 0);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Without TypeofImageName=0 the default naming applies; three copies of one image in one run must
// still produce three distinct existing files.
TEST(ProcessCommandTimeNaming, ImagesOfOneRunNeverShareAName) {
    TempDir dir;
    setenv("XDG_PICTURES_DIR", (dir / "pictures").c_str(), 1);
    const std::string image = (dir / "page.png").string();
    cv::imwrite(image, cv::Mat(60, 80, CV_8UC3, cv::Scalar(180, 190, 200)));
    const std::string out = (dir / "out").string();
    const CliRun run =
        Cli({"process", "--config", (dir / "Sys.ini").string(), "--set", "FILE/FOLDPATH=" + out,
             "--set", "IMAGE/DATEFOLDER=FALSE", image, image, image});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u);
    const std::set<std::string> distinct(run.lines.begin(), run.lines.end());
    EXPECT_EQ(distinct.size(), 3u);
    for (const std::string& path : run.lines) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_F(ProcessCommandTest, DocumentAndMergeModesCollectTheRunsPages) {
    struct Case {
        const char* key;
        const char* value;
        const char* extension;
    };
    // PDFORTIF values 2 and 1 collect the pages into a PDF and a TIFF; MERGE joins them into one
    // JPEG.
    const Case cases[] = {{"IMAGE/PDFORTIF", "2", ".pdf"},
                          {"IMAGE/PDFORTIF", "1", ".tif"},
                          {"OTHER/MERGE", "TRUE", ".jpg"}};
    for (const Case& c : cases) {
        std::vector<std::string> args = Base();
        args.insert(args.end(), {"--set", std::string(c.key) + "=" + c.value, m_image, m_image});
        const CliRun run = Cli(args);
        ASSERT_EQ(run.status, 0) << c.key << ": " << run.err;
        ASSERT_EQ(run.lines.size(), 3u) << "two pages, then the collected file";
        const std::string collected = run.lines.back();
        EXPECT_EQ(fs::path(collected).extension(), c.extension);
        EXPECT_TRUE(fs::exists(collected));
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(fs::exists(run.lines[i])) << "sources kept";
        if (std::string(c.extension) == ".jpg") {
            // Two 400 x 300 pages stacked give an image 400 wide and 600 high.
            EXPECT_EQ(cv::imread(collected).size(), cv::Size(400, 600)) << "one above the other";
        }
        // The page count is checked only when pdfinfo is available; the padding matches its
        // aligned Pages: field.
        if (std::string(c.extension) == ".pdf" && test::HaveProgram("pdfinfo")) {
            const std::string info = test::RunCommand("pdfinfo " + test::ShellQuote(collected));
            EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
        }
    }
}

TEST_F(ProcessCommandTest, MergeOfASingleImageFailsAndKeepsThePage) {
    std::vector<std::string> args = Base();
    args.insert(args.end(), {"--set", "OTHER/MERGE=TRUE", m_image});
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1);
    // The run fails with one image but still prints and keeps the page it already wrote.
    EXPECT_NE(run.err.find("需要两张图像才能合并"), std::string::npos) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_TRUE(fs::exists(run.lines[0]));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Runs sharing one settings file claim their numbers from it: no two pages
// take one number, and the file counts every page.
TEST_F(ProcessCommandTest, ConcurrentRunsNeverShareARunningNumber) {
    // Eight processes of four pages each need 32 distinct numbers.
    constexpr int kRuns = 8;
    constexpr int kPages = 4;
    // The settings folder is made and INDEX set to 0 before any process starts, so all of them
    // share one file from the same start.
    fs::create_directories(fs::path(m_config).parent_path());
    test::WriteFileBytes(m_config, "[IMAGE]\nINDEX=0\n");
    std::vector<std::unique_ptr<test::CCliProcess>> runs;
    for (int r = 0; r < kRuns; ++r) {
        std::vector<std::string> args = Base();
        for (int p = 0; p < kPages; ++p) args.push_back(m_image);
        // All eight processes are created before the first Wait, so their runs can overlap.
        runs.push_back(std::make_unique<test::CCliProcess>(args));
    }
    std::set<std::string> names;
    for (const auto& process : runs) {
        const test::CliProcessRun run = process->Wait();
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            // Only file names are collected, so a reused number would shrink the set and a
            // suffixed name would not match the expected set.
            names.insert(fs::path(line).filename().string());
        }
    }
    std::set<std::string> expected;
    for (int i = 0; i < kRuns * kPages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG%05d.jpg", i);
        expected.insert(name);
    }
    EXPECT_EQ(names, expected) << "every number once, none with a suffix";
    // INDEX ends at 32, so no increment was lost between processes.
    EXPECT_EQ(IniFile(m_config).ReadString("IMAGE", "INDEX"), std::to_string(kRuns * kPages));
}

}  // namespace
}  // namespace velmora
