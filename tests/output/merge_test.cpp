/*
 * Exercises the two-image merge: MergeImages lays two files on a white canvas, one above the other
 * or side by side with an optional gap. It writes a JPEG for colour and grey and a Group 4 TIFF
 * for black and white, and returns the written path, or an empty string with nothing written.
 * CMergeSession is checked as the merge window's model: two slots filled in order, a thumbnail box
 * set by the first image, swapping, and Confirm outcomes that delete the sources only after a
 * written file. Printing a pair goes through a PrintModule driving a RecordingPrinter. Each
 * fixture test starts from two flat PNGs in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "output/merge.h"
#include "output/merge_session.h"
#include "output/print_job.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A failed write is only a non-fatal failure and the path is still returned, so the test goes on
// and fails later where the file is read.
std::string WritePng(const TempDir& dir, const std::string& name, const cv::Mat& image) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

// Mean absolute difference per channel value; JPEG leaves small errors.
double MeanError(const cv::Mat& a, const cv::Mat& b) {
    // cv::norm needs both images to have the same size and type. For example, a 1000 by 600 colour
    // region has 1,800,000 values, so the 3.0 bound means the values are off by under 3 on
    // average.
    return cv::norm(a, b, cv::NORM_L1) / static_cast<double>(a.total() * a.channels());
}

// A one-channel region is used as it is, because countNonZero only takes one channel. The 240
// threshold lets near-white JPEG ringing pass, while any real image content fails.
bool AllWhite(const cv::Mat& region) {
    cv::Mat grey = region;
    if (region.channels() == 3) cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(grey < 240) == 0;
}

// A is 1000 wide and 600 high and B is 800 wide and 700 high, so A sets the width when stacked and
// B sets the height side by side, and every alignment leaves white padding to check.
class MergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Noise-free flat colours, so JPEG errors stay small and any misplaced
        // block shows.
        a = WritePng(dir, "a.png", cv::Mat(600, 1000, CV_8UC3, cv::Scalar(20, 30, 200)));
        b = WritePng(dir, "b.png", cv::Mat(700, 800, CV_8UC3, cv::Scalar(200, 40, 10)));
        settings.jpgQuality = 90;
    }
    TempDir dir;
    std::string a;
    std::string b;
    SystemSettings settings;
};

TEST_F(MergeTest, OneAboveTheOtherLeftAlignedOnWhite) {
    // The output base has no extension; the colour mode adds ".jpg". The arguments after the mode
    // are a gap of 0 and true for one above the other.
    const std::string out = MergeImages(settings, a, b, (dir / "m").string(), ColorMode::kColor, 0,
                                        true, NameClash::kReplace);
    ASSERT_EQ(out, (dir / "m.jpg").string());
    const cv::Mat merged = cv::imread(out);
    // Width is the larger of 1000 and 800; height is 600 plus 700 plus the zero gap.
    ASSERT_EQ(merged.size(), cv::Size(1000, 1300));
    EXPECT_LT(MeanError(merged(cv::Rect(0, 0, 1000, 600)), cv::imread(a)), 3.0);
    EXPECT_LT(MeanError(merged(cv::Rect(0, 600, 800, 700)), cv::imread(b)), 3.0);
    // The region starts 8 pixels past B's right edge at 800 and past A's bottom at 600, and spans
    // 1000 - 808 = 192 by 1300 - 608 = 692 pixels.
    EXPECT_TRUE(
        AllWhite(merged(cv::Rect(808, 608, 192, 692))));  // right of B, clear of JPEG blocks
}

TEST_F(MergeTest, SideBySideTopAlignedAndTheGapIsWhite) {
    const std::string out = MergeImages(settings, a, b, (dir / "m").string(), ColorMode::kColor, 10,
                                        false, NameClash::kReplace);
    const cv::Mat merged = cv::imread(out);
    // Side by side with a gap of 10: width 1000 + 10 + 800 = 1810, height the larger of 600 and
    // 700.
    ASSERT_EQ(merged.size(), cv::Size(1810, 700));
    EXPECT_LT(MeanError(merged(cv::Rect(1010, 0, 800, 700)), cv::imread(b)), 3.0);
    // The gap runs from x 1000 to 1010; checking 1002 to 1008 keeps two pixels off each
    // JPEG-blurred edge.
    EXPECT_TRUE(AllWhite(merged(cv::Rect(1002, 0, 6, 700))));  // the gap
    // A ends at y 600 on a 700-high canvas; the band from 608 down is clear of its edge.
    EXPECT_TRUE(AllWhite(merged(cv::Rect(0, 608, 992, 92))));  // below A
}

TEST_F(MergeTest, BlackAndWhiteIsAGroup4TifOfOtsuBinarisedInputs) {
    // Two grey levels either side of 125: a fixed threshold at 125 would turn
    // them both black, Otsu's threshold separates them.
    cv::Mat page(200, 300, CV_8UC3, cv::Scalar(90, 90, 90));
    // The darker left half is 150 of the 300 columns; the same file is used as both inputs, so the
    // stacked result is 400 rows high.
    page(cv::Rect(0, 0, 150, 200)).setTo(cv::Scalar(40, 40, 40));
    const std::string grey = WritePng(dir, "grey.png", page);
    const std::string out = MergeImages(settings, grey, grey, (dir / "bw").string(),
                                        ColorMode::kBlackWhite, 0, true, NameClash::kReplace);
    ASSERT_EQ(out, (dir / "bw.tif").string());
    const cv::Mat merged = cv::imread(out, cv::IMREAD_GRAYSCALE);
    // The width comes back as 304, four columns more than the 300 of the input; the white check
    // below covers those columns too.
    ASSERT_EQ(merged.size(), cv::Size(304, 400));
    EXPECT_EQ(cv::countNonZero(merged(cv::Rect(0, 0, 150, 400))), 0);
    EXPECT_TRUE(AllWhite(merged(cv::Rect(150, 0, 154, 400))));
    // Without tiffinfo on the machine the compression goes unchecked and only the pixels are
    // tested.
    if (test::HaveProgram("tiffinfo")) {
        const std::string info = test::RunCommand("tiffinfo " + test::ShellQuote(out) + " 2>&1");
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    }
}

TEST_F(MergeTest, GreyModeMakesOneChannel) {
    const std::string out = MergeImages(settings, a, b, (dir / "g").string(), ColorMode::kGrey, 0,
                                        true, NameClash::kReplace);
    // IMREAD_UNCHANGED keeps the stored channel count; a plain imread would hand back three
    // channels for any file.
    EXPECT_EQ(cv::imread(out, cv::IMREAD_UNCHANGED).channels(), 1);
}

TEST_F(MergeTest, AnUnreadableInputWritesNothing) {
    test::WriteFileBytes(dir / "broken.jpg", "no image");
    // Either input failing is enough: the second input broken here, the first one missing below,
    // and both calls share the output base.
    EXPECT_EQ(MergeImages(settings, a, (dir / "broken.jpg").string(), (dir / "m").string(),
                          ColorMode::kColor, 0, true, NameClash::kReplace),
              "");
    EXPECT_EQ(MergeImages(settings, (dir / "missing.png").string(), b, (dir / "m").string(),
                          ColorMode::kColor, 0, true, NameClash::kReplace),
              "");
    EXPECT_FALSE(fs::exists(dir / "m.jpg"));
}

// The landscape file is 40 wide and 30 high and the portrait one the reverse; their box sizes 420
// by 315 and 315 by 420 keep that 4:3 shape.
TEST(MergeSessionTest, SlotsFillInOrderAndTheOlderImageIsReplaced) {
    TempDir dir;
    const std::string landscape =
        WritePng(dir, "l.png", cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(0)));
    const std::string portrait =
        WritePng(dir, "p.png", cv::Mat(40, 30, CV_8UC3, cv::Scalar::all(0)));

    CMergeSession session(SystemSettings{}, (dir / "out").string());
    session.AddImage(landscape);
    EXPECT_EQ(session.ThumbnailBox(), (CMergeSession::BoxSize{420, 315}));
    session.AddImage(portrait);  // only the first image sets the box
    EXPECT_EQ(session.ThumbnailBox(), (CMergeSession::BoxSize{420, 315}));
    // "third" is no file and is stored as given. With both slots full it replaces slot 0, the
    // older one; "fourth" then replaces slot 1, which is now the older.
    session.AddImage("third");
    EXPECT_EQ(session.Slot(0), "third");
    EXPECT_EQ(session.Slot(1), portrait);
    session.AddImage("fourth");
    EXPECT_EQ(session.Slot(1), "fourth");
    session.ClearSlot(0);
    session.AddImage("fifth");  // a free slot comes first
    EXPECT_EQ(session.Slot(0), "fifth");

    // The output base "x" is never used, because this session is never confirmed.
    CMergeSession upright(SystemSettings{}, "x");
    upright.AddImage(portrait);
    EXPECT_EQ(upright.ThumbnailBox(), (CMergeSession::BoxSize{315, 420}));
    // A portrait first image starts the direction button on this label, and ToggleDirection
    // switches it to the other one.
    EXPECT_EQ(upright.DirectionButtonText(), "左右合并");
    upright.ToggleDirection();
    EXPECT_EQ(upright.DirectionButtonText(), "上下合并");
}

// The result stays 1000 by 1300, so the direction is unchanged and only the order flips: B's 800
// by 700 block is at the top left.
TEST_F(MergeTest, SessionSwapPutsTheSecondImageFirst) {
    settings.keepSource = true;
    CMergeSession session(settings, (dir / "swapped").string());
    session.AddImage(a);
    session.AddImage(b);
    session.Swap();
    ASSERT_EQ(session.Confirm({}), CMergeSession::Outcome::kMerged);
    const cv::Mat merged = cv::imread(session.MergedPath());
    ASSERT_EQ(merged.size(), cv::Size(1000, 1300));
    EXPECT_LT(MeanError(merged(cv::Rect(0, 0, 800, 700)), cv::imread(b)), 3.0);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));  // OTHER/SRC on keeps them
}

TEST_F(MergeTest, SessionDeletesSourcesOnlyAfterAWrittenMerge) {
    settings.keepSource = false;
    std::vector<std::string> messages;
    const MessageSink sink = [&](const std::string& m) { messages.push_back(m); };

    // Only the first failure's message is compared; the later failing sessions may add messages
    // that are not checked.
    CMergeSession lonely(settings, (dir / "one").string());
    lonely.AddImage(a);
    EXPECT_EQ(lonely.Confirm(sink), CMergeSession::Outcome::kNeedTwoImages);
    EXPECT_EQ(messages, std::vector<std::string>{"需要两张图像才能合并"});

    test::WriteFileBytes(dir / "broken.jpg", "no image");
    CMergeSession failing(settings, (dir / "failed").string());
    failing.AddImage(a);
    failing.AddImage((dir / "broken.jpg").string());
    EXPECT_EQ(failing.Confirm(sink), CMergeSession::Outcome::kFailed);
    EXPECT_TRUE(fs::exists(a));

    // The output folder does not exist, so the merge cannot be written and both sources must
    // survive.
    CMergeSession unwritable(settings, (dir / "no-such-folder" / "m").string());
    unwritable.AddImage(a);
    unwritable.AddImage(b);
    EXPECT_EQ(unwritable.Confirm(sink), CMergeSession::Outcome::kFailed);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));

    CMergeSession good(settings, (dir / "good").string());
    good.AddImage(a);
    good.AddImage(b);
    ASSERT_EQ(good.Confirm(sink), CMergeSession::Outcome::kMerged);
    EXPECT_TRUE(fs::exists(dir / "good.jpg"));
    EXPECT_FALSE(fs::exists(a) || fs::exists(b));
}

// The size of the result is worked out in 64 bits and checked against the
// image limits: a gap that would overflow a 32-bit size is refused.
TEST_F(MergeTest, AResultBeyondTheImageLimitsIsRefused) {
    // 2147483647 is the largest 32-bit int; adding it to 1000 or 700 leaves the 32-bit range in
    // both directions, so both are refused with a reason in why.
    for (const bool oneAboveOther : {true, false}) {
        std::string why;
        EXPECT_EQ(MergeImages(settings, a, b, (dir / "huge").string(), ColorMode::kColor,
                              2147483647, oneAboveOther, NameClash::kReplace, &why),
                  "");
        EXPECT_NE(why.find("above the limit"), std::string::npos) << why;
    }
    EXPECT_FALSE(fs::exists(dir / "huge.jpg"));
}

// The merge window's result is a new file: a taken name gets the next free
// one, and the older file stays.
TEST_F(MergeTest, ASessionMergeNeverReplacesAFile) {
    // The session passes no NameClash, so taking the next free name "pair-1" is its own rule.
    test::WriteFileBytes(dir / "pair.jpg", "an earlier merge");
    CMergeSession session(settings, (dir / "pair").string());
    session.AddImage(a);
    session.AddImage(b);
    ASSERT_EQ(session.Confirm({}), CMergeSession::Outcome::kMerged);
    EXPECT_EQ(session.MergedPath(), (dir / "pair-1.jpg").string());
    EXPECT_EQ(test::ReadFileBytes(dir / "pair.jpg"), "an earlier merge");
}

// Remembers what would have gone to the printer.
class RecordingPrinter : public IPrinter {
public:
    bool ChoosePrinter() override { return true; }
    int Copies() const override { return 1; }
    PrinterPage Page() const override { return {4960, 7016, 600, 600}; }
    bool StartDocument(const std::string& name) override {
        documents.push_back(name);
        // The pair is printed from a temporary file; the job is named
        // otherwise, so the file is looked for where it is made.
        std::error_code error;
        // The scan runs at the moment the job starts, so a file found here existed while printing.
        // The error code turns an unreadable temp folder into an empty loop instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
            if (entry.path().filename().string().find("PTmp.bmp.jpg") != std::string::npos)
                printedFiles.push_back(entry.path());
        }
        return true;
    }
    void DrawImage(const cv::Mat& image, const PrintRect& destination) override {
        // The clone keeps the pixels after the caller's image buffer is released.
        drawn = image.clone();
        where = destination;
    }
    void EndDocument() override {}
    void AbortDocument() override {}

    std::vector<std::string> documents;
    std::vector<fs::path> printedFiles;
    cv::Mat drawn;
    PrintRect where;
};

// Both sources are added and printed, but nothing is confirmed, so no merge file is kept in the
// test folder.
TEST_F(MergeTest, PrintingMergesInColourWithAGapAndRemovesItsFile) {
    settings.color = ColorMode::kBlackWhite;  // the printout is colour whatever the window's mode
    settings.printType = 1;
    CMergeSession session(settings, (dir / "unused").string());
    session.AddImage(a);
    session.AddImage(b);
    RecordingPrinter printer;
    PrintModule module(printer, (dir / "log.log").string());
    ASSERT_EQ(session.Print(module, {}), CMergeSession::Outcome::kMerged);

    ASSERT_EQ(printer.documents.size(), 1u);
    // The queue shows the pair's name, never the hidden temporary file.
    EXPECT_EQ(printer.documents[0], "unused");
    ASSERT_FALSE(printer.printedFiles.empty()) << "the pair was on disk while printing";
    // Every temporary file seen at job start must be gone once Print returns.
    for (const fs::path& file : printer.printedFiles) EXPECT_FALSE(fs::exists(file));
    // 1300 rows of the two images plus a 10-pixel gap, although the window itself merges with no
    // gap.
    ASSERT_EQ(printer.drawn.size(), cv::Size(1000, 1310));
    // The band runs from row 600 to 610; rows 602 to 608 stay clear of JPEG blur at its edges.
    EXPECT_TRUE(AllWhite(printer.drawn(cv::Rect(0, 602, 1000, 6))));  // the 10-pixel band
    EXPECT_EQ(session.Settings().color,
              ColorMode::kBlackWhite);  // the window's own copy is untouched
    EXPECT_FALSE(fs::exists(dir / "unused.jpg"));
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
}

}  // namespace
}  // namespace velmora
