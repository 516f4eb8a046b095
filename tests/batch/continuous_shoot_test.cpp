#include "batch/continuous_shoot.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/document_inspector.h"
#include "batch/frame_inspection.h"
#include "camera/frame_conversion.h"
#include "camera/virtual_camera.h"
#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "capture/document_detector.h"
#include "evaluation_scenes.h"
#include "scene_generator.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Camera frames of a 2592 x 1944 stream: the bare desk, or the desk with a
// page on it. Each call adds sensor noise of its own (one of a few fixed
// patterns), as two frames of a still scene never match bit for bit.
class SceneFrames {
public:
    static inline const cv::Size kSize{2592, 1944};

    SceneFrames() {
        cv::RNG rng(5);
        for (cv::Mat& noise : m_noise) {
            noise.create(kSize, CV_16SC3);
            rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(4));
        }
    }

    cv::Mat Desk() { return Noisy(Base(-1, {}, 0)); }
    // Page `seed` with its centre at a share of the frame.
    cv::Mat Page(int seed, cv::Point2f centre = {0.5f, 0.5f}, float angle = 4.0f) {
        return Noisy(Base(seed, centre, angle));
    }

private:
    const cv::Mat& Base(int seed, cv::Point2f centre, float angle) {
        const std::string key = std::to_string(seed) + "/" + std::to_string(centre.x) + "/" +
                                std::to_string(centre.y) + "/" + std::to_string(angle);
        cv::Mat& scene = m_scenes[key];
        if (scene.empty()) {
            // Drawn at half size and enlarged: the inspection sees a fifth of
            // the frame, and drawing the full size costs seconds per scene.
            const cv::Size half(kSize.width / 2, kSize.height / 2);
            if (m_desk.empty()) m_desk = scenes::MakeDesk(half, 11);
            cv::Mat drawn = m_desk.clone();
            if (seed >= 0) {
                const cv::Size page(590, 780);
                const scenes::Quad quad = scenes::PlaceQuad(
                    {centre.x * half.width, centre.y * half.height}, cv::Size2f(page), angle);
                scenes::PasteDocument(
                    drawn, scenes::MakeDocument(scenes::PageKind::TextPage, page, 100 + seed),
                    quad);
            }
            cv::resize(drawn, scene, kSize, 0, 0, cv::INTER_LINEAR);
        }
        return scene;
    }
    cv::Mat Noisy(const cv::Mat& scene) {
        cv::Mat out;
        cv::add(scene, m_noise[m_next++ % m_noise.size()], out, cv::noArray(), CV_8UC3);
        return out;
    }

    cv::Mat m_desk;
    std::map<std::string, cv::Mat> m_scenes;
    std::array<cv::Mat, 3> m_noise;
    size_t m_next = 0;
};

// What each look says, as the status label would.
std::string Say(InspectVerdict verdict) {
    switch (verdict) {
        case InspectVerdict::kNewDocument:
            return "new";
        case InspectVerdict::kNoDocument:
            return "none";
        case InspectVerdict::kOldDocument:
            return "old";
        case InspectVerdict::kChanging:
            return "-";
    }
    return "?";
}

TEST(FrameInspection, PresenceAndSimilarityOnReducedFrames) {
    SceneFrames frames;
    const cv::Mat desk = ReduceForInspection(frames.Desk());
    const cv::Mat page = ReduceForInspection(frames.Page(1));
    EXPECT_EQ(desk.size(), cv::Size(518, 389));
    EXPECT_FALSE(HasDocument(desk));
    EXPECT_TRUE(HasDocument(page));
    EXPECT_FALSE(HasDocument(cv::Mat()));

    // Noise alone is no change; a moved page or another page is.
    EXPECT_TRUE(IsSimilarFrame(page, ReduceForInspection(frames.Page(1))));
    EXPECT_FALSE(IsSimilarFrame(page, ReduceForInspection(frames.Page(1, {0.4f, 0.5f}))));
    EXPECT_FALSE(IsSimilarFrame(page, ReduceForInspection(frames.Page(2, {0.6f, 0.5f}, -3.0f))));
    EXPECT_FALSE(IsSimilarFrame(page, desk));
    // A small change (a finger at the edge) is still the same scene.
    cv::Mat finger = page.clone();
    cv::rectangle(finger, cv::Rect(0, 150, 60, 40), cv::Scalar(120, 150, 200), cv::FILLED);
    EXPECT_TRUE(IsSimilarFrame(page, finger));
    // Missing or mismatched frames never count as the same.
    EXPECT_FALSE(IsSimilarFrame(cv::Mat(), page));
    EXPECT_FALSE(IsSimilarFrame(page, cv::Mat()));
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    EXPECT_FALSE(IsSimilarFrame(page, grey));
    EXPECT_FALSE(IsSimilarFrame(page, page(cv::Rect(0, 0, 400, 300))));
}

// The first frame the virtual camera sends of `picture`, at 2592 x 1944,
// as the inspect worker receives it.
cv::Mat PlayedFrame(const cv::Mat& picture) {
    test::TempDir dir;
    cv::imwrite((dir / "scene.png").string(), picture);
    VirtualCameraConfig config;
    config.source = (dir / "scene.png").string();
    config.sizes = {{2592, 1944}};
    std::unique_ptr<CVirtualCamera> camera = CVirtualCamera::Open(config);
    if (!camera) return {};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint8_t> raw;
    StreamFormat format;
    camera->StartStreaming(
        [&](const RawFrameView& view) {
            std::lock_guard lock(mutex);
            if (!raw.empty()) return;
            raw.assign(view.data, view.data + view.size);
            format = view.format;
            arrived.notify_all();
        },
        {});
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::minutes(2), [&] { return !raw.empty(); });
    }
    camera->StopStreaming();
    cv::Mat bgr;
    if (raw.empty() || !ConvertToBgr(raw, format, bgr)) return {};
    return bgr;
}

// A picture of another shape than the stream (a 16:9 photo on a 4:3
// camera) is fitted into the frame. Bars of a colour of their own beside it
// were two straight edges from top to bottom, which the rules rightly close
// into a page: a pen on a dark desk was taken as a new page.
TEST(FrameInspection, PenOnADarkDeskPlayedByTheVirtualCameraIsNoDocument) {
    cv::Mat pen = scenes::MakeDarkDesk({1920, 1080}, 5);
    scenes::DrawPen(pen, {960, 540}, 860, -20, true);
    const cv::Mat frame = PlayedFrame(pen);
    ASSERT_EQ(frame.size(), cv::Size(2592, 1944));
    const cv::Mat reduced = ReduceForInspection(frame);
    EXPECT_FALSE(HasDocument(reduced, RulesOnly()));
    EXPECT_FALSE(HasDocument(reduced));

    // A page played the same way is still a document.
    cv::Mat page = scenes::MakeDarkDesk({1920, 1080}, 5);
    const cv::Size sheet(560, 790);
    scenes::PasteDocument(page, scenes::MakeDocument(scenes::PageKind::TextPage, sheet, 9),
                          scenes::PlaceQuad({960, 540}, cv::Size2f(sheet), 6.0f));
    const cv::Mat pageReduced = ReduceForInspection(PlayedFrame(page));
    EXPECT_TRUE(HasDocument(pageReduced, RulesOnly()));
    EXPECT_TRUE(HasDocument(pageReduced));
}

// The smart mode's judgement over scripted frame sequences, one look per
// frame ("-": the scene is changing, nothing is said).
TEST(DocumentInspector, OneCapturePerDocumentThatComesToRest) {
    SceneFrames f;
    struct Case {
        const char* what;
        std::vector<cv::Mat> frames;
        std::vector<std::string> verdicts;
    };
    const std::vector<Case> cases = {
        {"empty desk", {f.Desk(), f.Desk(), f.Desk(), f.Desk()}, {"none", "none", "none", "none"}},
        {"page laid and kept still",
         {f.Desk(), f.Desk(), f.Desk(), f.Page(1), f.Page(1), f.Page(1), f.Page(1), f.Page(1)},
         {"none", "none", "none", "-", "-", "new", "old", "old"}},
        {"page slid across without resting",
         {f.Desk(), f.Desk(), f.Page(1, {0.3f, 0.5f}), f.Page(1, {0.4f, 0.5f}),
          f.Page(1, {0.5f, 0.5f}), f.Page(1, {0.6f, 0.5f}), f.Page(1, {0.7f, 0.5f})},
         {"none", "none", "-", "-", "-", "-", "-"}},
        {"page already there at the start",
         {f.Page(1), f.Page(1), f.Page(1), f.Page(1)},
         {"-", "-", "new", "old"}},
        {"page replaced by another",
         {f.Page(1), f.Page(1), f.Page(1), f.Page(1), f.Page(2, {0.6f, 0.5f}, -3.0f),
          f.Page(2, {0.6f, 0.5f}, -3.0f), f.Page(2, {0.6f, 0.5f}, -3.0f),
          f.Page(2, {0.6f, 0.5f}, -3.0f)},
         {"-", "-", "new", "old", "-", "-", "new", "old"}},
        {"no frame yet",
         {cv::Mat(), cv::Mat(), cv::Mat(), cv::Mat()},
         {"none", "none", "none", "none"}},
    };
    for (const Case& c : cases) {
        CDocumentInspector inspector;
        std::vector<std::string> said;
        for (const cv::Mat& frame : c.frames) {
            said.push_back(Say(inspector.Inspect(ReduceForInspection(frame))));
        }
        EXPECT_EQ(said, c.verdicts) << c.what;
    }
}

TEST(ContinuousShootTimed, LabelsCountDownAndAPictureIsDueWhenTheyReachZero) {
    struct Case {
        float interval;
        std::string first;                // the label right after the start
        std::vector<std::string> labels;  // after each of six ticks
        std::vector<bool> pictures;
    };
    const std::vector<Case> cases = {
        {5.0f,
         "5.0秒后拍摄下一张图像",
         {"4.0秒后拍摄下一张图像", "3.0秒后拍摄下一张图像", "2.0秒后拍摄下一张图像",
          "1.0秒后拍摄下一张图像", "5.0秒后拍摄下一张图像", "4.0秒后拍摄下一张图像"},
         {false, false, false, false, true, false}},
        {0.0f, "0.0秒后拍摄下一张图像", std::vector<std::string>(6, "0.0秒后拍摄下一张图像"),
         std::vector<bool>(6, true)},
        {0.5f, "0.5秒后拍摄下一张图像", std::vector<std::string>(6, "0.5秒后拍摄下一张图像"),
         std::vector<bool>(6, true)},
    };
    for (const Case& c : cases) {
        CContinuousShoot shoot(c.interval, false, {}, {});
        EXPECT_EQ(shoot.Labels().CountText(), "当前已经拍摄0张图像");
        EXPECT_EQ(shoot.Labels().StatusText(), "请单击开始连拍");
        // Without smart mode available a smart start is a timed one.
        EXPECT_EQ(shoot.InitialMode(), ShootMode::kTimed);
        EXPECT_EQ(shoot.Start(ShootMode::kSmart, shoot.Interval()).StatusText(), c.first);
        EXPECT_FALSE(shoot.WorkerRunning());
        std::vector<std::string> labels;
        std::vector<bool> pictures;
        int requested = 0;
        for (int tick = 0; tick < 6; ++tick) {
            const ShootNotice notice = shoot.Tick();
            labels.push_back(notice.labels.StatusText());
            pictures.push_back(notice.takePicture);
            requested += notice.takePicture ? 1 : 0;
            EXPECT_EQ(notice.labels.shotCount, requested);
        }
        EXPECT_EQ(labels, c.labels) << c.interval;
        EXPECT_EQ(pictures, c.pictures) << c.interval;
    }
}

TEST(ContinuousShootTimed, IntervalKeepsOneDecimalAndPauseKeepsTheCount) {
    EXPECT_FLOAT_EQ(CContinuousShoot(5.06f, false, {}, {}).Interval(), 5.0f);
    EXPECT_FLOAT_EQ(CContinuousShoot(0.59f, false, {}, {}).Interval(), 0.5f);
    // A negative interval shoots on every tick like 0, without a negative countdown.
    EXPECT_FLOAT_EQ(CContinuousShoot(-3.0f, false, {}, {}).Interval(), 0.0f);

    CContinuousShoot shoot(1.0f, false, {}, {});
    shoot.Start(ShootMode::kTimed, 1.0f);
    EXPECT_TRUE(shoot.Tick().takePicture);
    EXPECT_TRUE(shoot.Tick().takePicture);
    EXPECT_EQ(shoot.Pause().StatusText(), "请单击开始连拍");
    // Paused: ticks do nothing.
    const ShootNotice paused = shoot.Tick();
    EXPECT_FALSE(paused.takePicture);
    EXPECT_EQ(paused.labels.StatusText(), "请单击开始连拍");
    // The interval is read at the start.
    EXPECT_EQ(shoot.Start(ShootMode::kTimed, 2.0f).StatusText(), "2.0秒后拍摄下一张图像");
    EXPECT_FALSE(shoot.Tick().takePicture);
    const ShootNotice third = shoot.Tick();
    EXPECT_TRUE(third.takePicture);
    EXPECT_EQ(third.labels.CountText(), "当前已经拍摄3张图像");
}

// Frames handed out in order, one per look; once they run out the worker's
// wait blocks until it is stopped, and the test hears that it is idle.
class ScriptedCamera {
public:
    void Add(std::vector<cv::Mat> frames) {
        std::lock_guard lock(m_mutex);
        for (cv::Mat& frame : frames) m_frames.push_back(std::move(frame));
        m_idle = false;
    }
    cv::Mat Next() {
        std::lock_guard lock(m_mutex);
        cv::Mat frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }
    bool Wait(std::stop_token stop) {
        std::unique_lock lock(m_mutex);
        if (!m_frames.empty()) return !stop.stop_requested();
        m_idle = true;
        m_changed.notify_all();
        m_changed.wait(lock, stop, [] { return false; });
        return false;
    }
    void WaitUntilIdle() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_idle; });
    }

private:
    std::mutex m_mutex;  // guards m_frames and m_idle
    std::condition_variable_any m_changed;
    std::deque<cv::Mat> m_frames;
    bool m_idle = false;
};

// The notices as the window's thread receives them.
class NoticeLog {
public:
    void Add(const ShootNotice& notice) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
    }
    // Taken out: "status text" lines, with "+shot N" for each picture due.
    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> lines;
        for (const ShootNotice& n : m_notices) {
            lines.push_back(n.takePicture ? "+shot " + std::to_string(n.labels.shotCount)
                                          : n.labels.StatusText());
            if (n.takePicture) {
                EXPECT_EQ(n.labels.StatusText(), "检测到新文档，采集图像");
            }
        }
        m_notices.clear();
        return lines;
    }

private:
    std::mutex m_mutex;  // guards m_notices
    std::vector<ShootNotice> m_notices;
};

TEST(ContinuousShootSmart, AskForEachNewPageOnceAndAgainAfterPauseAndStart) {
    SceneFrames f;
    ScriptedCamera camera;
    NoticeLog log;
    CContinuousShoot shoot(
        5.0f, true, [&] { return camera.Next(); }, [&](const ShootNotice& n) { log.Add(n); },
        [&](std::stop_token stop, std::chrono::milliseconds) { return camera.Wait(stop); });
    EXPECT_EQ(shoot.InitialMode(), ShootMode::kSmart);

    camera.Add({f.Desk(), f.Desk(), f.Page(1), f.Page(1), f.Page(1), f.Page(1)});
    EXPECT_EQ(shoot.Start(ShootMode::kSmart, 5.0f).StatusText(), "检测文档图像");
    EXPECT_TRUE(shoot.WorkerRunning());
    camera.WaitUntilIdle();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"视频中没有文档", "视频中没有文档", "+shot 1",
                                                    "视频中有旧文档，请更换拍摄文件"}));

    // The worker ends at the stop; the page still lying there is taken once
    // more after a new start, and the count goes on.
    EXPECT_EQ(shoot.Pause().StatusText(), "请单击开始连拍");
    EXPECT_FALSE(shoot.WorkerRunning());
    camera.Add({f.Page(1), f.Page(1), f.Page(1), f.Page(1)});
    shoot.Start(ShootMode::kSmart, 5.0f);
    camera.WaitUntilIdle();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"+shot 2", "视频中有旧文档，请更换拍摄文件"}));
    EXPECT_EQ(shoot.Labels().CountText(), "当前已经拍摄2张图像");
    shoot.Stop();
    EXPECT_FALSE(shoot.WorkerRunning());
}

TEST(ContinuousShootSmart, WithoutAVideoObjectEveryLookSaysSo) {
    ScriptedCamera camera;
    camera.Add({cv::Mat(), cv::Mat()});  // two looks; the frames are never read
    NoticeLog log;
    CContinuousShoot shoot(
        5.0f, true, {}, [&](const ShootNotice& n) { log.Add(n); },
        [&](std::stop_token stop, std::chrono::milliseconds) {
            if (!camera.Wait(stop)) return false;
            camera.Next();
            return true;
        });
    shoot.Start(ShootMode::kSmart, 5.0f);
    camera.WaitUntilIdle();
    shoot.Stop();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"获取视频数据失败", "获取视频数据失败"}));
}

// The stop ends the worker within one cycle: a wait in progress ends at
// once (an hour-long cycle would hold the test otherwise), and a look in
// progress is finished but not followed by another.
TEST(ContinuousShootSmart, StopJoinsTheWorkerWithinACycle) {
    {
        std::atomic<int> looks{0};
        std::mutex mutex;
        std::condition_variable_any waiting;
        bool inWait = false;
        CContinuousShoot shoot(
            5.0f, true,
            [&] {
                ++looks;
                return cv::Mat();
            },
            {},
            [&](std::stop_token stop, std::chrono::milliseconds cycle) {
                {
                    std::lock_guard lock(mutex);
                    inWait = true;
                }
                waiting.notify_all();
                return SleepOneCycle(stop, cycle);
            },
            std::chrono::hours(1));
        shoot.Start(ShootMode::kSmart, 5.0f);
        {
            std::unique_lock lock(mutex);
            waiting.wait(lock, [&] { return inWait; });
        }
        shoot.Pause();
        EXPECT_FALSE(shoot.WorkerRunning());
        EXPECT_EQ(looks.load(), 0);
    }
    {
        // The look blocks until the stop has been asked for.
        std::mutex mutex;
        std::condition_variable_any changed;
        std::stop_token token;
        bool looking = false;
        int looks = 0;
        CContinuousShoot shoot(
            5.0f, true,
            [&] {
                std::unique_lock lock(mutex);
                ++looks;
                looking = true;
                changed.notify_all();
                changed.wait(lock, token, [] { return false; });
                return cv::Mat();
            },
            {},
            [&](std::stop_token stop, std::chrono::milliseconds) {
                std::lock_guard lock(mutex);
                token = stop;
                return !stop.stop_requested();
            });
        shoot.Start(ShootMode::kSmart, 5.0f);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return looking; });
        }
        // The stop is asked for while the look runs; the look then ends.
        shoot.Stop();
        EXPECT_EQ(looks, 1);
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A site that keeps the rules alone says so in Sys.ini; the capture's crop
// and smart shooting's presence test then answer as the rules do.
TEST(RefineDetectionSetting, FalseInTheSettingsFileGivesTheRulesToCropAndPresence) {
    test::TempDir dir;
    const std::string path = (dir / "Sys.ini").string();
    test::WriteFileBytes(path, "[IMAGE]\nRefineDetection=FALSE\nCUTPAGETYPE=1\n");
    SystemSettings settings;
    ASSERT_TRUE(settings.ini.EnsureFile(path));
    settings.Load();
    ASSERT_FALSE(settings.refineDetection);
    ASSERT_EQ(settings.cutPageType, CropMode::kDeskew);
    SystemSettings refining = settings;
    refining.refineDetection = true;

    // Crop mode 1: a page whose corner the frame cuts off, where the two differ.
    const scenes::EvaluationScene cut = scenes::MakeEvaluationScene("corner_cut", 7);
    CaptureJob job;
    job.settings = settings;
    const std::vector<cv::Mat> pages = ProcessFrame(job, cut.image);
    const std::optional<cv::Mat> rules = DeskewCrop(cut.image, kDeskewMargin, RulesOnly());
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ(pages[0].size(), rules->size());
    job.settings = refining;
    EXPECT_NE(ProcessFrame(job, cut.image)[0].size(), rules->size());

    // Smart shooting: a bare desk on which the rules close a shape into a page.
    cv::Mat reduced;
    for (int index = 0; index < 10 && reduced.empty(); ++index) {
        const cv::Mat candidate =
            ReduceForInspection(scenes::MakeEvaluationScene("bare", index).image);
        if (HasDocument(candidate, RulesOnly()) && !HasDocument(candidate)) reduced = candidate;
    }
    ASSERT_FALSE(reduced.empty()) << "no bare desk where the two answers differ";
    const auto looks = [&reduced](const DetectorParams& params) {
        CDocumentInspector inspector(params);
        std::vector<std::string> said;
        for (int look = 0; look < 4; ++look)
            said.push_back(Say(inspector.Inspect(reduced.clone())));
        return said;
    };
    EXPECT_EQ(looks(DetectorParamsOf(settings)),
              (std::vector<std::string>{"-", "-", "new", "old"}));
    EXPECT_EQ(looks(DetectorParamsOf(refining)),
              (std::vector<std::string>{"none", "none", "none", "none"}));
}

}  // namespace
}  // namespace velmora
