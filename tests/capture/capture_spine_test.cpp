/*
 * Tests the capture steps from frame to saved file: stacking and cropping pages, per-frame colour
 * and rectangle processing, sizing frames to the configured camera resolution, grabbing pages from
 * one or two cameras, and RunCaptureCommand end to end. The command tests use a temporary folder
 * and RecordingStation, which serves as both the prompts and the outputs and records every
 * request. Each test then checks the files on disk, the paths and titles handed over, and whether
 * the running number in the live settings went up.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "capture/capture_commands.h"
#include "capture/capture_pipeline.h"
#include "capture/grab_pages.h"
#include "capture/still_image_source.h"
#include "scene_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The arguments are width then height, the reverse of cv::Mat's rows and columns.
cv::Mat Frame(int width, int height, cv::Scalar colour = {200, 210, 220}) {
    return cv::Mat(height, width, CV_8UC3, colour);
}

TEST(StackPages, TopThenBottomPaddedWithWhite) {
    const cv::Mat top = Frame(30, 10, {1, 2, 3});
    const cv::Mat bottom = Frame(20, 5, {4, 5, 6});
    // The result is as wide as the wider page and as tall as both: 30 × (10 + 5). (10, 19) lies in
    // the bottom page, while (14, 25) lies right of its 20 columns and is padding.
    const cv::Mat stacked = StackPages(top, bottom, CV_8UC3);
    ASSERT_EQ(stacked.size(), cv::Size(30, 15));
    EXPECT_EQ(stacked.at<cv::Vec3b>(0, 29), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(stacked.at<cv::Vec3b>(10, 19), cv::Vec3b(4, 5, 6));
    EXPECT_EQ(stacked.at<cv::Vec3b>(14, 25), cv::Vec3b(255, 255, 255));
    EXPECT_TRUE(StackPages(top, cv::Mat(), CV_8UC3).empty());
    EXPECT_TRUE(StackPages(cv::Mat(), bottom, CV_8UC3).empty());
    // The output type is the one passed in, here one channel even though the second page has
    // three.
    EXPECT_EQ(StackPages(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0)), top, CV_8UC1).type(), CV_8UC1);
}

TEST(CropToRect, ClipsToTheFrame) {
    const cv::Mat frame = Frame(100, 80);
    struct Case {
        int x, y, w, h;
        cv::Size expected;  // empty size: nothing produced
    };
    // The frame is 100 × 80, and negative origins are clipped, so (-10, -5) with 30 × 30 keeps 20
    // × 25. A rectangle starting at the right edge, a zero or negative width, or an origin whose
    // end would overflow int gives nothing, while INT32_MAX sizes keep the whole frame.
    const Case cases[] = {
        {10, 10, 20, 30, {20, 30}},
        {-10, -5, 30, 30, {20, 25}},
        {90, 70, 50, 50, {10, 10}},
        {100, 0, 10, 10, {}},
        {0, 0, 0, 10, {}},
        {5, 5, -3, 10, {}},
        {INT32_MAX - 5, 0, 100, 10, {}},
        {0, 0, INT32_MAX, INT32_MAX, {100, 80}},
    };
    for (const Case& c : cases) {
        const std::vector<cv::Mat> pages = CropToRect(frame, c.x, c.y, c.w, c.h);
        if (c.expected.empty()) {
            EXPECT_TRUE(pages.empty()) << c.x << "," << c.y << "," << c.w << "," << c.h;
        } else {
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].size(), c.expected);
        }
    }
}

TEST(ProcessFrame, ColourModesAndCustomRectangle) {
    CaptureJob job;
    EXPECT_TRUE(ProcessFrame(job, cv::Mat()).empty());

    // Grey uses code 7 on the stored blue-green-red data: pure blue counts as red.
    job.settings.color = ColorMode::kGrey;
    std::vector<cv::Mat> pages = ProcessFrame(job, Frame(64, 48, {255, 0, 0}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].channels(), 1);
    cv::Mat expected;
    cv::cvtColor(Frame(64, 48, {255, 0, 0}), expected, cv::COLOR_RGB2GRAY);
    // Only the reference conversion is asserted here: the red weight gives 0.299 × 255 ≈ 76.2,
    // which becomes 76.
    EXPECT_EQ(expected.at<uint8_t>(0, 0), 76);

    job.settings.color = ColorMode::kBlackWhite;
    cv::Mat text = Frame(200, 150, {230, 230, 230});
    cv::putText(text, "Velmora", {10, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.5, {20, 20, 20}, 3);
    pages = ProcessFrame(job, text);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].channels(), 1);
    EXPECT_EQ(cv::countNonZero((pages[0] != 0) & (pages[0] != 255)), 0) << "only 0 and 255";

    job.settings.color = ColorMode::kColor;
    job.settings.cutPageType = CropMode::kCustomRect;
    job.settings.captureRect = {10, 20, 50, 60};
    pages = ProcessFrame(job, Frame(100, 100));
    ASSERT_EQ(pages.size(), 1u);
    // The 40 × 40 result from {10, 20, 50, 60} fits reading the values as the corners (10, 20) and
    // (50, 60), not as an origin and a size.
    EXPECT_EQ(pages[0].size(), cv::Size(40, 40));
    job.settings.captureRect = {};
    EXPECT_TRUE(ProcessFrame(job, Frame(100, 100)).empty()) << "no rectangle: no page";
}

TEST(ProcessFrame, WatermarkWithRejectedParametersDropsThePage) {
    CaptureJob job;
    job.settings.dateMark = true;
    // With the date mark on, a size of 0 is rejected, and the page is dropped rather than kept
    // without its mark.
    job.settings.watermarkSize = 0;
    EXPECT_TRUE(ProcessFrame(job, Frame(64, 48)).empty());
}

TEST(NormalizeFrameSize, ConfiguredSizeInTheFramesOwnOrientation) {
    cv::Mat landscape = Frame(1280, 720);
    // The frame becomes exactly 2592 × 1944. The returned factor is the height ratio, 1944 / 720 =
    // 2.7, although the width grows only by 2592 / 1280 ≈ 2.03.
    EXPECT_NEAR(NormalizeFrameSize(landscape, 2592, 1944), 1944.0 / 720, 1e-9);
    EXPECT_EQ(landscape.size(), cv::Size(2592, 1944));
    cv::Mat portrait = Frame(720, 1280);
    // A portrait frame gets the configured size turned: 1944 wide and 2592 tall. Negative sizes
    // leave a frame alone.
    NormalizeFrameSize(portrait, 2592, 1944);
    EXPECT_EQ(portrait.size(), cv::Size(1944, 2592));
    cv::Mat same = Frame(2592, 1944);
    EXPECT_EQ(NormalizeFrameSize(same, 2592, 1944), 1.0);
    cv::Mat unset = Frame(640, 480);
    NormalizeFrameSize(unset, -1, -1);
    EXPECT_EQ(unset.size(), cv::Size(640, 480));
}

TEST(GrabPages, CropRectangleIsScaledWithTheFrame) {
    SystemSettings live;
    live.docCamWidth = 200;
    live.docCamHeight = 100;
    live.cutPageType = CropMode::kCustomRect;
    // The camera's 100 × 50 frame is doubled to the configured 200 × 100, and its rectangle with
    // it: corners (20, 10) and (60, 50), so 40 × 40.
    CStillImageSource camera(Frame(100, 50), IntRect{10, 5, 30, 25});
    CameraSet cameras;
    cameras.document = &camera;
    const std::vector<cv::Mat> pages = GrabPages(live, cameras);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].size(), cv::Size(40, 40));
    EXPECT_TRUE(GrabPages(live, CameraSet{}).empty());
}

TEST(GrabPages, TwoCameraViewStacksThePortraitUnderEachPage) {
    SystemSettings live;
    CStillImageSource document(Frame(120, 80, {10, 10, 10}), IntRect{});
    CStillImageSource portrait(Frame(40, 30, {90, 90, 90}), IntRect{});
    CameraSet cameras{&document, &portrait, 0, true};
    std::vector<cv::Mat> pages = GrabPages(live, cameras);
    ASSERT_EQ(pages.size(), 1u);
    // The 40 × 30 portrait goes under the 120 × 80 page, giving the page's width and a height of
    // 80 + 30 = 110.
    EXPECT_EQ(pages[0].size(), cv::Size(120, 110));

    CStillImageSource blank(cv::Mat(), IntRect{});
    cameras.portrait = &blank;
    pages = GrabPages(live, cameras);
    ASSERT_EQ(pages.size(), 1u) << "a portrait camera without picture keeps the page";
    EXPECT_EQ(pages[0].size(), cv::Size(120, 80));
}

// A window stand-in that records what the commands asked of it.
class RecordingStation : public ICapturePrompts, public ICaptureOutputs {
public:
    std::vector<std::string> messages, merged, documentPages, recent, printed, printTitles;
    std::vector<std::string> openedMerges, openedDocuments;
    int filesSeenWhilePrinting = 0;

    void ShowMessage(const std::string& m) override { messages.push_back(m); }
    // A merge or document counts as open once one has been opened, so a later command adds to it
    // instead of opening another.
    bool IsMergeOpen() override { return !openedMerges.empty(); }
    void OpenMerge(const SystemSettings&, const std::string& name) override {
        openedMerges.push_back(name);
    }
    void AddToMerge(const std::string& p) override { merged.push_back(p); }
    bool IsDocumentOpen() override { return !openedDocuments.empty(); }
    void OpenDocument(CDocumentJob::Kind kind, const SystemSettings&,
                      const std::string& path) override {
        // Each entry is the kind's number, a colon and the path, so the tests read 0 for PDF and 1
        // for multi-page TIFF.
        openedDocuments.push_back(std::to_string(kind) + ":" + path);
    }
    void AddToDocument(const std::string& p) override { documentPages.push_back(p); }
    void AddRecentCapture(const std::string& p, const std::string&) override {
        recent.push_back(p);
    }
    bool PrintImageFile(const SystemSettings&, const std::string& p,
                        const std::string& title) override {
        printed.push_back(p);
        printTitles.push_back(title);
        // Counts files present at print time, to tell a file printed and then deleted from one
        // never written.
        if (fs::exists(p)) ++filesSeenWhilePrinting;
        return true;
    }
};

// Two ID cards side by side: two pages with the multi-document crop.
cv::Mat TwoCardFrame() {
    // Two ID cards of 340 × 215, placed left and right on a 1280 × 960 frame and turned -6 and 9
    // degrees.
    return test::MakeScene({1280, 960},
                           {{scenes::PageKind::IdCard, {340, 215}, {300, 450}, -6.0f, 0},
                            {scenes::PageKind::IdCard, {340, 215}, {880, 430}, 9.0f, 0}})
        .image;
}

class CaptureCommandTest : public ::testing::Test {
protected:
    // Plain prefix naming with number 7, no date subfolder and no sound, so the first file is
    // DOC00007.jpg directly in the temporary folder.
    CaptureCommandTest() {
        m_live.folderPath = m_dir.Path().string();
        m_live.dateFolder = false;
        m_live.typeOfImageName = NamingMode::kPrefix;
        m_live.prefix = "DOC";
        m_live.index = 7;
        m_live.playSound = false;
        m_cameras.document = &m_camera;
    }
    CaptureOutcome Run(CaptureKind kind = CaptureKind::kCapture) {
        return RunCaptureCommand(kind, m_live, m_cameras, m_station, m_station);
    }
    void UseTwoCards() {
        m_camera = CStillImageSource(TwoCardFrame(), std::nullopt);
        // Deskew with multi-page cutting turns the two cards into two pages.
        m_live.cutPageType = CropMode::kDeskew;
        m_live.multiCutPage = true;
    }
    TempDir m_dir;
    SystemSettings m_live;
    CStillImageSource m_camera{Frame(40, 30), std::nullopt};
    CameraSet m_cameras;
    RecordingStation m_station;
};

TEST_F(CaptureCommandTest, CaptureSavesUnderTheSchemeAndRaisesTheNumber) {
    const CaptureOutcome outcome = Run();
    // The number is written with five digits after the prefix.
    const std::string expected = m_dir.Path().string() + "/DOC00007.jpg";
    EXPECT_EQ(outcome.savedPaths, std::vector<std::string>{expected});
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(m_station.recent, std::vector<std::string>{expected});
    // Saving raises the stored number from 7 to 8.
    EXPECT_EQ(m_live.index, 8);
}

TEST_F(CaptureCommandTest, NothingHappensWithoutCameraOrPages) {
    m_cameras.document = nullptr;
    EXPECT_EQ(Run().end, CaptureEnd::kNoCamera);
    m_cameras.document = &m_camera;
    // A custom rectangle that holds nothing gives no page.
    m_live.cutPageType = CropMode::kCustomRect;
    m_camera = CStillImageSource(Frame(40, 30), IntRect{});
    const CaptureOutcome outcome = Run();
    // With no page the command ends before saving, so the number and the folder stay as they were.
    EXPECT_EQ(outcome.end, CaptureEnd::kNoPage);
    EXPECT_FALSE(outcome.indexRaised);
    EXPECT_EQ(m_live.index, 7);
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(CaptureCommandTest, APageNotWrittenKeepsTheNumberAndSaysWhy) {
    // The output folder's place is taken by a file: every write fails, as
    // on a read-only or full disk (root ignores mode bits, so no chmod).
    const fs::path blocked = m_dir.Path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    // Both the folder and the current folder point at the file, so no write can succeed there.
    m_live.folderPath = blocked.string();
    m_live.currentFolder = blocked.string();
    // Plain images and PDF mode fail the same way: the one page is counted, nothing is saved, one
    // failure is reported, the number is kept and no document is opened.
    for (const bool document : {false, true}) {
        m_live.pdfOrTif = document ? DocumentMode::kPdf : DocumentMode::kNone;
        const CaptureOutcome outcome = Run();
        EXPECT_EQ(outcome.pageCount, 1u);
        EXPECT_TRUE(outcome.savedPaths.empty());
        ASSERT_EQ(outcome.failures.size(), 1u) << "document " << document;
        EXPECT_EQ(outcome.end, CaptureEnd::kNotWritten);
        EXPECT_FALSE(outcome.indexRaised);
        EXPECT_EQ(m_live.index, 7);
        EXPECT_TRUE(m_station.recent.empty());
        EXPECT_TRUE(m_station.openedDocuments.empty()) << "no document for a page not written";
    }
}

TEST_F(CaptureCommandTest, CancelledFreeNameEndsTheCommand) {
    // RecordingStation overrides no name prompt, so the prompt interface's own answer is the one
    // used.
    m_live.typeOfImageName = NamingMode::kFreeName;  // the prompt answers "cancelled"
    const CaptureOutcome outcome = Run();
    EXPECT_EQ(outcome.end, CaptureEnd::kNoName);
    EXPECT_FALSE(outcome.indexRaised);
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(CaptureCommandTest, MergeModeOpensOneSessionAndFeedsIt) {
    m_live.merge = true;
    Run();
    Run();
    // Two commands share one merge session. It is named after the first number without an
    // extension, and both pages go to it instead of the recent list.
    ASSERT_EQ(m_station.openedMerges.size(), 1u);
    EXPECT_EQ(m_station.openedMerges[0], m_dir.Path().string() + "/DOC00007");
    EXPECT_EQ(m_station.merged.size(), 2u);
    EXPECT_TRUE(m_station.recent.empty());
    for (const std::string& page : m_station.merged) {
        // rfind at position 0 is a prefix test: merged pages are temporary files whose names start
        // with Tmp.
        EXPECT_EQ(fs::path(page).filename().string().rfind("Tmp", 0), 0u) << page;
    }
}

TEST_F(CaptureCommandTest, DocumentModesOpenTheDocumentOnceUnderItsExtension) {
    m_live.pdfOrTif = DocumentMode::kPdf;
    m_live.recognize = true;  // no barcode on the page: message, scheme name kept
    Run();
    Run();
    // PDF mode opens the document once, named after the first number, and the second command only
    // adds its page. The recent list gets the document, not its pages.
    EXPECT_EQ(m_station.openedDocuments,
              std::vector<std::string>{"0:" + m_dir.Path().string() + "/DOC00007.pdf"});
    EXPECT_EQ(m_station.documentPages.size(), 2u);
    EXPECT_EQ(m_station.recent.size(), 1u) << "the document, once";
    EXPECT_FALSE(m_station.messages.empty());

    // A fresh station has nothing open, so the TIFF document is opened anew.
    m_station = RecordingStation();
    m_live.pdfOrTif = DocumentMode::kMultiPageTif;
    m_live.recognize = false;
    Run();
    ASSERT_EQ(m_station.openedDocuments.size(), 1u);
    EXPECT_EQ(m_station.openedDocuments[0].substr(0, 2), "1:");
    EXPECT_EQ(m_station.openedDocuments[0].substr(m_station.openedDocuments[0].size() - 4), ".tif");
}

TEST_F(CaptureCommandTest, CopyPrintsEveryPageAndKeepsNoFile) {
    UseTwoCards();
    const CaptureOutcome outcome = Run(CaptureKind::kCopy);
    ASSERT_EQ(m_station.printed.size(), 2u);
    // Each page is printed from a temporary bitmap that exists while it prints and is removed
    // afterwards.
    EXPECT_EQ(m_station.filesSeenWhilePrinting, 2) << "the file existed at each print";
    for (const std::string& printed : m_station.printed) {
        EXPECT_FALSE(fs::exists(printed)) << "and is gone afterwards";
        EXPECT_EQ(fs::path(printed).extension(), ".bmp");
    }
    // The print queue names the copy, not its hidden temporary file.
    EXPECT_EQ(m_station.printTitles,
              (std::vector<std::string>{"Velmora 复印 1/2", "Velmora 复印 2/2"}));
    // A copy saves nothing, so the number stays at 7 and the folder stays empty.
    EXPECT_FALSE(outcome.indexRaised);
    EXPECT_EQ(m_live.index, 7);
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(CaptureCommandTest, CaptureAsPdfReplacesEachPageByItsPdf) {
    UseTwoCards();
    const CaptureOutcome outcome = Run(CaptureKind::kCaptureAsPdf);
    const std::string base = m_dir.Path().string() + "/DOC00007";
    // Each of the two pages gets its own PDF, named from the base plus a two-digit suffix starting
    // at 00.
    EXPECT_EQ(outcome.outputPaths, (std::vector<std::string>{base + "_00.pdf", base + "_01.pdf"}));
    EXPECT_EQ(m_station.recent, outcome.outputPaths);
    for (const std::string& saved : outcome.savedPaths) EXPECT_FALSE(fs::exists(saved)) << saved;
    for (const std::string& pdf : outcome.outputPaths) EXPECT_TRUE(fs::exists(pdf)) << pdf;
    // The number goes up once for the command, not once per page, and only the PDFs remain on
    // disk.
    EXPECT_EQ(m_live.index, 8);
}

}  // namespace
}  // namespace velmora
