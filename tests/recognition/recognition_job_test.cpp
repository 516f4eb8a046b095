/*
 * Tests CRecognitionJob, which takes a page image, an output path and a template path, runs
 * recognition between Start and Wait, reports progress through a callback, and hands the text to a
 * document-writer callback. RecognitionJobTest builds a one-class template with TemplateBuilder
 * and draws a Latin page. Its tests cover the early endings (an empty page, a missing template),
 * stop requests at each stage, and the fallback to a .txt file beside the .doc when the writer
 * returns false. TrainedRecognitionJobTest runs printed Chinese through the trained template and
 * checks both the .txt and the .doc read back through LibreOffice.
 */
#include "recognition/recognition_job.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "output/word_document.h"
#include "recognition/ocr_text.h"
#include "support/temp_dir.h"
#include "support/word_reader.h"
#include "template_builder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Reports as the progress dialog receives them.
class ProgressLog {
public:
    // Add may be called while the test thread reads the log, so both methods lock. Reports returns
    // a copy, so the caller can read it outside the lock.
    void Add(const RecognitionProgress& progress) {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(progress);
    }
    std::vector<RecognitionProgress> Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;  // guards m_reports
    std::vector<RecognitionProgress> m_reports;
};

// The job's control flow with a one-class template (any classifier will
// do: it reads the page's lines as line breaks) and the Latin page of the
// recogniser's own job test.
class RecognitionJobTest : public ::testing::Test {
protected:
    RecognitionJobTest() {
        test::TemplateBuilder b;
        // Writes the header tokens and a 1 × 4096 averaging projection. These are followed by the
        // token AA and a 1 × 1 matrix holding 0.
        b.Token("NEW").Token("LN").Token("None").Token("L2").Token("TRS").AveragingProjection(1);
        b.Token("AA").Doubles(1, 1, {0});
        test::WriteFileBytes(m_dir / "t.tpl", b.Bytes());
        // A 300 × 400 light grey page with two lines of dark text, drawn 120 rows apart at
        // thickness 3.
        m_page = cv::Mat(300, 400, CV_8UC3, cv::Scalar(230, 230, 230));
        cv::putText(m_page, "ABC DEF", {20, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar(20, 20, 20), 3);
        cv::putText(m_page, "GHI JKL", {20, 200}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar(20, 20, 20), 3);
    }
    // An empty templatePath selects the fixture's t.tpl. The output path is always IMG00001.doc in
    // the temp dir, and the last member is left null.
    RecognitionRequest Request(cv::Mat page, std::string templatePath = "") {
        return {std::move(page), (m_dir / "IMG00001.doc").string(),
                templatePath.empty() ? (m_dir / "t.tpl").string() : templatePath, nullptr};
    }

    test::TempDir m_dir;
    cv::Mat m_page;
    ProgressLog m_log;
};

TEST_F(RecognitionJobTest, EmptyPageAndMissingTemplateEndWithTheirText) {
    struct Case {
        cv::Mat page;
        std::string templatePath;
        std::string text;
    };
    // Each case ends before any recognition happens. It gives one kOver report carrying the case's
    // text, the status returns to kIdle, and neither the writer nor any output file is touched.
    const std::vector<Case> cases = {
        {cv::Mat(), "", "未采集到图像，无法识别"},
        {m_page, (m_dir / "missing.tpl").string(), "未找到文字识别库！"},
    };
    for (const Case& c : cases) {
        ProgressLog log;
        bool wrote = false;
        CRecognitionJob job(
            Request(c.page, c.templatePath), [&](const RecognitionProgress& p) { log.Add(p); },
            [&](const std::string&, const std::string&) { return wrote = true; });
        job.Start();
        job.Wait();
        const std::vector<RecognitionProgress> reports = log.Reports();
        ASSERT_EQ(reports.size(), 1u) << c.text;
        EXPECT_EQ(reports[0].code, RecognitionProgress::kOver);
        EXPECT_EQ(reports[0].statusText, c.text);
        EXPECT_EQ(job.Status(), RecognitionStatus::kIdle);
        EXPECT_FALSE(wrote);
        EXPECT_FALSE(fs::exists(m_dir / "IMG00001.doc"));
        EXPECT_FALSE(fs::exists(m_dir / "IMG00001.txt"));
    }
}

TEST_F(RecognitionJobTest, StopMakesTheNextProgressReportAnswerThree) {
    {
        CRecognitionJob job(Request(m_page), nullptr);
        // Start is never called here. Before a stop, a progress report is answered with 0; after
        // RequestStop the next report is answered with 3 and the status becomes kFailed.
        EXPECT_EQ(job.ReportProgress(0.427, "x"), 0);
        job.RequestStop();
        EXPECT_EQ(job.ReportProgress(0.5, "x"), 3);
        EXPECT_EQ(job.Status(), RecognitionStatus::kFailed);
    }
    // "停止识别" while the first report is handed over: the answer to it
    // already stops the recogniser, and nothing is written.
    bool wrote = false;
    // The job is held by pointer so that its own progress lambda can reach it. The exchange lets
    // only the first report ask for the stop.
    std::unique_ptr<CRecognitionJob> job;
    std::atomic<bool> stopped{false};
    job = std::make_unique<CRecognitionJob>(
        Request(m_page),
        [&](const RecognitionProgress& p) {
            m_log.Add(p);
            if (!stopped.exchange(true)) job->RequestStop();
        },
        [&](const std::string&, const std::string&) { return wrote = true; });
    job->Start();
    job->Wait();
    const std::vector<RecognitionProgress> reports = m_log.Reports();
    // Exactly two reports are expected. The first is the preprocessing report during which the
    // stop was asked; the second is the kOver failure text. The writer is not reached.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, 0);
    EXPECT_EQ(reports[0].statusText, "图像预处理");
    EXPECT_EQ(reports[1].code, RecognitionProgress::kOver);
    EXPECT_EQ(reports[1].statusText, "识别失败可能进行了中断操作");
    EXPECT_EQ(job->Status(), RecognitionStatus::kFailed);
    EXPECT_FALSE(wrote);
}

TEST_F(RecognitionJobTest, WithoutAWordProcessorTheTextGoesToATxtFileBeside) {
    std::string writerPath;
    CRecognitionJob job(
        Request(m_page), [&](const RecognitionProgress& p) { m_log.Add(p); },
        [&](const std::string& path, const std::string&) {
            // Returning false stands for no word processor. The job then writes IMG00001.txt
            // instead, and OutputPath names that file.
            writerPath = path;
            return false;
        });
    job.Start();
    job.Wait();
    EXPECT_EQ(writerPath, (m_dir / "IMG00001.doc").string());
    EXPECT_EQ(job.Status(), RecognitionStatus::kRecognized);
    EXPECT_EQ(job.OutputPath(), (m_dir / "IMG00001.txt").string());
    EXPECT_TRUE(fs::exists(m_dir / "IMG00001.txt"));
    const std::vector<RecognitionProgress> reports = m_log.Reports();
    // At least one recognition report comes first; the last two reports are kWriting and then
    // kOver.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[reports.size() - 2].code, RecognitionProgress::kWriting);
    EXPECT_EQ(reports[reports.size() - 2].statusText, "文字识别完成,正在写入文件");
    EXPECT_EQ(reports.back().code, RecognitionProgress::kOver);
    EXPECT_EQ(reports.back().statusText, "文件写入完成");

    // A stop asked for while the document is written changes nothing (the
    // window's close then waits for the writing); one asked for before the
    // start fails the job.
    std::unique_ptr<CRecognitionJob> writing;
    // The writer itself asks for the stop, so the request arrives after recognition has finished.
    // The status therefore stays kRecognized.
    writing = std::make_unique<CRecognitionJob>(Request(m_page), nullptr,
                                                [&](const std::string&, const std::string&) {
                                                    writing->RequestStop();
                                                    return false;
                                                });
    writing->Start();
    writing->Wait();
    EXPECT_EQ(writing->Status(), RecognitionStatus::kRecognized);
    CRecognitionJob early(Request(m_page), nullptr);
    early.RequestStop();
    early.Start();
    early.Wait();
    EXPECT_EQ(early.Status(), RecognitionStatus::kFailed);
    EXPECT_EQ(early.StatusText(), "识别失败可能进行了中断操作");

    // Neither file can be written: a failure, not "文件写入完成".
    CRecognitionJob nowhere(
        {m_page, (m_dir / "missing" / "IMG.doc").string(), (m_dir / "t.tpl").string(), nullptr},
        nullptr, [](const std::string&, const std::string&) { return false; });
    nowhere.Start();
    nowhere.Wait();
    EXPECT_EQ(nowhere.Status(), RecognitionStatus::kFailed);
    EXPECT_EQ(nowhere.StatusText(), "文件写入失败");
}

// Printed Chinese through the trained template into both outputs: the
// ".txt" with one line break per line, and the ".doc" that LibreOffice
// reads back as one bold paragraph.
class TrainedRecognitionJobTest : public ::testing::Test {
protected:
    // The test skips when no trained template is found or the CJK font file is absent. The second
    // argument to loadFontData picks a face inside the .ttc collection.
    void SetUp() override {
        m_template = LocateOcrTemplate();
        if (m_template.empty()) GTEST_SKIP() << "no trained template (VELMORA_BUILD_TEMPLATE=OFF)";
        const char* font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
        if (!fs::exists(font)) GTEST_SKIP() << "fonts-noto-cjk missing";
        auto ft = cv::freetype::createFreeType2();
        ft->loadFontData(font, 2);
        m_page = cv::Mat(260, 700, CV_8UC3, cv::Scalar(225, 228, 230));
        // Filled glyphs (thickness -1) of height 40 are drawn on two lines, with baselines at rows
        // 80 and 180.
        ft->putText(m_page, "我们的国家和人民", {40, 80}, 40, cv::Scalar(30, 30, 30), -1,
                    cv::LINE_AA, true);
        ft->putText(m_page, "都在发展", {40, 180}, 40, cv::Scalar(30, 30, 30), -1, cv::LINE_AA,
                    true);
    }
    // Runs one job with no progress callback and returns its final status. written receives
    // OutputPath, which tells whether the .doc or the .txt was produced.
    RecognitionStatus Run(const std::string& path, WordDocumentWriter writer,
                          std::string& written) {
        CRecognitionJob job({m_page, path, m_template.string(), nullptr}, nullptr,
                            std::move(writer));
        job.Start();
        job.Wait();
        written = job.OutputPath();
        return job.Status();
    }

    fs::path m_template;
    cv::Mat m_page;
    test::TempDir m_dir;
};

TEST_F(TrainedRecognitionJobTest, TextFileHasTheRecognisedLines) {
    std::string written;
    ASSERT_EQ(Run((m_dir / "page.doc").string(),
                  [](const std::string&, const std::string&) { return false; }, written),
              RecognitionStatus::kRecognized);
    ASSERT_EQ(written, (m_dir / "page.txt").string());
    const std::string text = test::ReadFileBytes(written);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const size_t nation = text.find("国家");
    const size_t growth = text.find("发展");
    ASSERT_NE(nation, std::string::npos) << text;
    ASSERT_NE(growth, std::string::npos) << text;
    // A line break between the two phrases shows the two drawn lines stayed separate lines of
    // text. The check on \r above shows those breaks are bare \n.
    EXPECT_NE(text.substr(nation, growth - nation).find('\n'), std::string::npos) << text;
}

TEST_F(TrainedRecognitionJobTest, WordDocumentReadsBackAsTheTextInBold) {
    // WriteWordDocument is the real writer, and it needs soffice, so the test skips without it.
    if (!CAutoWord().Available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::string written;
    ASSERT_EQ(Run((m_dir / "page.doc").string(), WriteWordDocument, written),
              RecognitionStatus::kRecognized);
    ASSERT_EQ(written, (m_dir / "page.doc").string());
    // When the .doc is written, no .txt fallback is made beside it.
    EXPECT_FALSE(fs::exists(m_dir / "page.txt"));
    const std::optional<test::WordDocumentText> read =
        test::ReadWordDocument(written, m_dir.Path());
    ASSERT_TRUE(read);
    // Both drawn lines end up in one paragraph, and both phrases are found in its bold text.
    EXPECT_EQ(read->paragraphs, 1);
    EXPECT_NE(read->boldText.find("国家"), std::string::npos) << read->text;
    EXPECT_NE(read->boldText.find("发展"), std::string::npos) << read->text;
}

}  // namespace
}  // namespace velmora
