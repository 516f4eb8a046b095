#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/device_discovery.h"
#include "cli_run_fixture.h"
#include "scene_generator.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::Cli;
using test::CliRun;

// The virtual camera playing a folder: a page, the bare desk, two more
// pages, each still for ten seconds with a half-second slide between: a
// capture takes the newest frame when its turn comes, and in a sanitizer
// build on a busy machine the one before it can take several seconds.
class SmartCaptureTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 2592;
    static constexpr int kHeight = 1944;

    SmartCaptureTest() {
        const cv::Size size(kWidth, kHeight);
        const cv::Mat desk = scenes::MakeDesk(size, 21);
        // Each page lies a little elsewhere, as a hand lays them: two pages
        // of one layout laid within a few degrees at the same place differ
        // by too little area to count as a change.
        const auto page = [&](uint32_t seed, float angle, float x) {
            cv::Mat scene = desk.clone();
            const cv::Size paper(1200, 1580);
            scenes::PasteDocument(scene,
                                  scenes::MakeDocument(scenes::PageKind::TextPage, paper, seed),
                                  scenes::PlaceQuad({x * kWidth, 972}, cv::Size2f(paper), angle));
            return scene;
        };
        m_pictures = {page(1, 4.0f, 0.4f), desk, page(2, -3.0f, 0.6f), page(3, 10.0f, 0.5f)};
        const std::vector<std::string> names = {"1_page.png", "2_desk.png", "3_page.png",
                                                "4_page.png"};
        std::filesystem::create_directory(m_dir / "pages");
        for (size_t i = 0; i < names.size(); ++i) {
            cv::imwrite((m_dir / "pages" / names[i]).string(), m_pictures[i]);
        }
        VirtualCameraConfig config;
        config.source = (m_dir / "pages").string();
        config.secondsPerPage = 10.0;
        config.movementSeconds = 0.5;
        DeviceEnvironment environment;
        environment.sysfsRoot = m_dir / "no-sysfs";
        environment.devRoot = m_dir / "no-dev";
        environment.virtualCameras.push_back(config);
        SetDeviceEnvironment(environment);
    }
    ~SmartCaptureTest() override { SetDeviceEnvironment(DeviceEnvironment{}); }

    // Which picture of the folder a saved frame shows: the index of the one
    // it correlates with (the capture evens out the brightness, so levels
    // are not compared), or -1 when it matches none, as a frame caught
    // mid-slide would.
    int Shows(const cv::Mat& saved) const {
        const auto small = [](const cv::Mat& image) {
            cv::Mat grey, reduced;
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            cv::resize(grey, reduced, {kWidth / 8, kHeight / 8}, 0, 0, cv::INTER_AREA);
            return reduced;
        };
        const cv::Mat shot = small(saved);
        int best = -1;
        double bestScore = 0.95;
        for (size_t i = 0; i < m_pictures.size(); ++i) {
            cv::Mat score;
            cv::matchTemplate(shot, small(m_pictures[i]), score, cv::TM_CCOEFF_NORMED);
            if (score.at<float>(0, 0) > bestScore) {
                bestScore = score.at<float>(0, 0);
                best = static_cast<int>(i);
            }
        }
        return best;
    }

    std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> args = {"capture",
                                         "--config",
                                         (m_dir / "Sys.ini").string(),
                                         "--set",
                                         "FILE/FOLDPATH=" + (m_dir / "out").string(),
                                         "--set",
                                         "FILE/TypeofImageName=0",
                                         "--set",
                                         "IMAGE/DATEFOLDER=FALSE",
                                         "--set",
                                         "IMAGE/CUTPAGETYPE=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    test::TempDir m_dir;
    std::vector<cv::Mat> m_pictures;
};

TEST_F(SmartCaptureTest, EachPageThatComesToRestIsCapturedOnceAndTheBareDeskNever) {
    // The three pages, then the run stops; the 90 seconds are only a guard.
    const CliRun run = Cli(Args({"--smart", "--count", "3", "--seconds", "90"}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 3u) << run.out << run.err;
    std::vector<int> shown;
    for (const std::string& path : run.lines) {
        const cv::Mat saved = cv::imread(path);
        ASSERT_EQ(saved.size(), cv::Size(kWidth, kHeight)) << path;
        shown.push_back(Shows(saved));
    }
    std::vector<int> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    // Pages 0, 2 and 3 once each (the first lay there at the start, and is
    // taken on its second round when the camera's start outlasts its
    // stay); never the desk (1), never a frame in motion (-1).
    EXPECT_EQ(sorted, (std::vector<int>{0, 2, 3}))
        << "in capture order: " << shown[0] << " " << shown[1] << " " << shown[2];
    // The operator sees what the dialog's status label says.
    EXPECT_NE(run.err.find("视频中有旧文档，请更换拍摄文件"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("检测到新文档，采集图像"), std::string::npos) << run.err;
}

TEST(CaptureOptions, ModesAndLimitsAreCheckedBeforeTheCameraStarts) {
    test::TempDir dir;
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--smart", "--interval", "3"},
          std::vector<std::string>{"--interval", "3", "--smart"},
          std::vector<std::string>{"--seconds", "5"},
          std::vector<std::string>{"--smart", "--count", "0"},
          std::vector<std::string>{"--smart", "--seconds", "0"},
          std::vector<std::string>{"--interval", "-1"},
          std::vector<std::string>{"--interval", "3601"},
          std::vector<std::string>{"--interval", "nan"},
          std::vector<std::string>{"--smart", "--seconds", "1e400"}}) {
        std::vector<std::string> args = {"capture", "--virtual-camera", "--config",
                                         (dir / "Sys.ini").string()};
        args.insert(args.end(), bad.begin(), bad.end());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2) << bad[0] << " " << bad[1];
        EXPECT_NE(run.err.find("usage: velmora-cli capture"), std::string::npos);
        EXPECT_TRUE(run.lines.empty());
    }
    // Nothing was started: no settings file was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "Sys.ini"));
}

}  // namespace
}  // namespace velmora
