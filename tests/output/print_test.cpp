/*
 * Tests printing. PrintDestination turns an image size, the settings and the printer page into a
 * device rectangle, at true scale or fitted and then centred. PrintModule runs one job per file on
 * an IPrinter: choose a printer, start a document named after the file, draw, then end or abort,
 * logging time-stamped lines to a log file that is emptied when the module is made. PrintPages
 * prints each image as its own job through a temporary file that is gone afterwards, even when the
 * dialog is cancelled. FakePrinter records every call for the checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "output/print_job.h"
#include "output/print_layout.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// printType 0 prints at true scale and 1 fits the page, as the cases below show; currentCamera 1
// fits even at printType 0.
SystemSettings PrintSettings(int printType, int currentCamera, int xDpi, int yDpi) {
    SystemSettings settings;
    settings.printType = printType;
    settings.currentCamera = currentCamera;
    settings.xDpi = xDpi;
    settings.yDpi = yDpi;
    return settings;
}

TEST(PrintLayoutTest, DestinationSizeAndCentring) {
    const PrinterPage a4At600{4960, 7016, 600, 600};
    const PrinterPage area{5000, 6000, 600, 600};
    struct Case {
        const char* what;
        SystemSettings settings;
        int width;
        int height;
        PrinterPage page;
        PrintRect expected;
    };
    // Centring uses integer division, which rounds towards zero: (4960 - 7233) / 2 is -1136 and
    // (7016 - 5425) / 2 is 795. For fit, 1000 by 2000 in 5000 by 6000 scales by the smaller of 5
    // and 3, giving 3000 by 6000 at x 1000. Unequal resolutions give 600 * 600 / 300 = 1200 and
    // 300 * 600 / 150 = 1200. A resolution of zero or below falls back to fit. The huge case is
    // 20000 * 2400 / 1 = 48,000,000 device pixels per side.
    const std::vector<Case> cases = {
        // 2592 * 600 / 215 = 7233.4, 1944 * 600 / 215 = 5425.1; wider than
        // the sheet, so it is cut equally on both sides.
        {"true scale",
         PrintSettings(0, 0, 215, 215),
         2592,
         1944,
         a4At600,
         {(4960 - 7233) / 2, (7016 - 5425) / 2, 7233, 5425}},
        {"true scale, unequal resolutions",
         PrintSettings(0, 0, 300, 150),
         600,
         300,
         a4At600,
         {(4960 - 1200) / 2, (7016 - 1200) / 2, 1200, 1200}},
        {"fit to page", PrintSettings(1, 0, 215, 215), 1000, 2000, area, {1000, 0, 3000, 6000}},
        {"portrait camera fits",
         PrintSettings(0, 1, 215, 215),
         1000,
         2000,
         area,
         {1000, 0, 3000, 6000}},
        {"XDPI 0 fits instead of dividing by it",
         PrintSettings(0, 0, 0, 215),
         1000,
         2000,
         area,
         {1000, 0, 3000, 6000}},
        {"YDPI -1 fits too", PrintSettings(0, 0, 215, -1), 1000, 2000, area, {1000, 0, 3000, 6000}},
        {"huge image at true scale does not overflow",
         PrintSettings(0, 0, 1, 1),
         20000,
         20000,
         {4960, 7016, 2400, 2400},
         {(4960 - 48000000) / 2, (7016 - 48000000) / 2, 48000000, 48000000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintDestination(c.settings, c.width, c.height, c.page), c.expected) << c.what;
    }
}

class FakePrinter : public IPrinter {
public:
    // Each call counts as one dialog, so cancelled dialogs count too.
    bool ChoosePrinter() override {
        ++dialogs;
        return !cancel;
    }
    int Copies() const override { return 1; }
    PrinterPage Page() const override { return {5000, 6000, 600, 600}; }
    bool StartDocument(const std::string& name) override {
        started.push_back(name);
        // Records whether the watched file is on disk at that moment; with no watched file the
        // entry is false.
        fileExisted.push_back(!watched.empty() && fs::exists(watched));
        return startWorks;
    }
    void DrawImage(const cv::Mat& image, const PrintRect& destination) override {
        drawnSizes.push_back(image.size());
        destinations.push_back(destination);
    }
    void EndDocument() override { ++ended; }
    void AbortDocument() override { ++aborted; }

    bool cancel = false;
    bool startWorks = true;
    int dialogs = 0;
    int ended = 0;
    int aborted = 0;
    std::vector<std::string> started;  // the jobs' titles
    std::string watched;               // a file that must exist while a job starts
    std::vector<bool> fileExisted;
    std::vector<cv::Size> drawnSizes;
    std::vector<PrintRect> destinations;
};

std::vector<std::string> LogLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadFileBytes(log));
    // getline splits on newlines, so a last line without a newline still counts.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PrintModuleTest, OneJobPerFileLoggedWithTimestamps) {
    TempDir dir;
    const fs::path log = dir / "log.log";
    // This line must be gone afterwards, which proves the log is emptied when the module is made,
    // not when the first job starts.
    test::WriteFileBytes(log, "lines of an earlier print command\n");
    const std::string image = (dir / "page.png").string();
    ASSERT_TRUE(cv::imwrite(image, cv::Mat(2000, 1000, CV_8UC3, cv::Scalar::all(128))));

    FakePrinter printer;
    PrintModule module(printer, log.string());
    EXPECT_FALSE(fs::exists(log));  // emptied when the module is made
    // Fit at 96 dpi: the 1000 by 2000 page scales by 3 into 6000 rows, centred at x 1000.
    module.SetSettings(PrintSettings(1, 0, 96, 96));
    ASSERT_TRUE(module.PrintImageFile(image));
    EXPECT_EQ(printer.started, std::vector<std::string>{"page.png"}) << "named after the file";
    EXPECT_EQ(printer.destinations, (std::vector<PrintRect>{{1000, 0, 3000, 6000}}));
    EXPECT_EQ(printer.ended, 1);

    const std::vector<std::string> lines = LogLines(log);
    ASSERT_EQ(lines.size(), 6u);
    const std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d : .*)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    EXPECT_TRUE(lines[0].ends_with(" : 开始打印任务状态：1"));
    EXPECT_TRUE(lines[1].ends_with(" : Print模块pPpPicture:H=2000,W=1000"));
    EXPECT_TRUE(lines[4].ends_with(" : Print模块pPpPicture:dScale=5.000000,nScaledHeight=10000"));
    EXPECT_TRUE(lines[5].ends_with(" : 打印任务结束"));

    // A failed StartDocument still returns true, aborts the job and appends an interruption line
    // to the same log.
    printer.startWorks = false;
    ASSERT_TRUE(module.PrintImageFile(image));
    EXPECT_EQ(printer.aborted, 1);
    EXPECT_TRUE(LogLines(log).back().ends_with(" : 打印任务中断"));
}

// At true scale a page wider than the sheet is turned to the sheet's
// orientation instead of being cut at its sides; a page that fits, or one
// that already lies like the sheet, is printed as it is.
TEST(PrintModuleTest, ATrueScalePageWiderThanTheSheetIsTurnedToFit) {
    TempDir dir;
    const struct {
        const char* what;
        cv::Size image;
        int dpi;
        cv::Size drawn;
        // The sheet is 5000 by 6000 at 600 dpi. At 200 dpi, 2000 by 1000 becomes 6000 by 3000,
        // wider than 5000, so it is turned to 1000 by 2000, which gives 3000 by 6000 at x 1000.
        // 1000 by 500 becomes 3000 by 1500 and fits, centred at (1000, 2250). At 100 dpi, 1000 by
        // 2000 scales by 6 to 6000 by 12000; it already lies like the sheet, so it stays as it is
        // at (-500, -3000).
        PrintRect destination;
    } cases[] = {
        {"landscape, wider than the portrait sheet",
         {2000, 1000},
         200,
         {1000, 2000},
         {1000, 0, 3000, 6000}},
        {"landscape that fits", {1000, 500}, 200, {1000, 500}, {1000, 2250, 3000, 1500}},
        {"portrait, too large either way",
         {1000, 2000},
         100,
         {1000, 2000},
         {-500, -3000, 6000, 12000}},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same file and uses a fresh printer and module, so the recorded
        // sizes hold only that case's job.
        const std::string image = (dir / "page.png").string();
        ASSERT_TRUE(cv::imwrite(image, cv::Mat(c.image, CV_8UC3, cv::Scalar::all(128))));
        FakePrinter printer;
        PrintModule module(printer, (dir / "log.log").string());
        module.SetSettings(PrintSettings(0, 0, c.dpi, c.dpi));
        ASSERT_TRUE(module.PrintImageFile(image)) << c.what;
        EXPECT_EQ(printer.drawnSizes, std::vector<cv::Size>{c.drawn}) << c.what;
        EXPECT_EQ(printer.destinations, std::vector<PrintRect>{c.destination}) << c.what;
    }
}

TEST(PrintModuleTest, CancelledDialogShowsTheMessageAndPrintsNothing) {
    TempDir dir;
    FakePrinter printer;
    printer.cancel = true;
    std::vector<std::string> messages;
    PrintModule module(printer, (dir / "log.log").string(),
                       [&](const std::string& m) { messages.push_back(m); });
    // The file does not exist; the test only needs no job to start and the failure message to
    // reach the sink given to the constructor.
    EXPECT_FALSE(module.PrintImageFile((dir / "whatever.bmp").string()));
    EXPECT_EQ(messages, std::vector<std::string>{"打印失败"});
    EXPECT_TRUE(printer.started.empty());
}

TEST(PrintPagesTest, EveryPageIsItsOwnJobAndTheTemporaryFileGoes) {
    TempDir dir;
    const std::string temp = (dir / "Tmp20260101120000.bmp").string();
    const std::vector<cv::Mat> pages = {cv::Mat(300, 200, CV_8UC3, cv::Scalar::all(50)),
                                        cv::Mat(100, 400, CV_8UC1, cv::Scalar::all(0))};
    FakePrinter printer;
    printer.watched = temp;
    PrintModule module(printer, (dir / "log.log").string());
    module.SetSettings(PrintSettings(0, 0, 200, 200));
    // The return value counts the pages printed; the second page has one channel and is drawn at
    // its own 400 by 100 size.
    EXPECT_EQ(PrintPages(module, pages, temp, "Copy"), 2);
    EXPECT_EQ(printer.dialogs, 2);
    // The queue shows what the job is, not the temporary file it prints.
    EXPECT_EQ(printer.started, (std::vector<std::string>{"Copy 1/2", "Copy 2/2"}));
    EXPECT_EQ(printer.fileExisted, (std::vector<bool>{true, true}));
    EXPECT_EQ(printer.drawnSizes, (std::vector<cv::Size>{{200, 300}, {400, 100}}));
    // True scale: 200 px at 200 dpi on a 600-dpi printer is 600 device pixels.
    EXPECT_EQ(printer.destinations[0], (PrintRect{(5000 - 600) / 2, (6000 - 900) / 2, 600, 900}));
    EXPECT_FALSE(fs::exists(temp));

    printer.cancel = true;
    EXPECT_EQ(PrintPages(module, pages, temp, "Copy"), 0);
    // Two more dialogs, so a cancel on the first page does not stop the second page's dialog, and
    // no page prints.
    EXPECT_EQ(printer.dialogs, 4);
    EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace velmora
