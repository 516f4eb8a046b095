/*
 * Tests the `detect` command through the CLI fixture. A dark 1200 x 900 scene with a bright sheet
 * turned by 10 degrees must yield exactly one JSON line, with or without `--multi`, whose centre,
 * sides and angle match the drawn sheet. A blank image still exits 0, printing only a not-found
 * object. Usage errors exit with 2 and a missing file with 1.
 */
#include <gtest/gtest.h>

#include <regex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_run_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

int RunDetectCli(const std::vector<std::string>& args, std::string& out) {
    // The subcommand comes first, so callers pass only its arguments.
    std::vector<std::string> argv = {"detect"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::CliRun run = test::Cli(argv);
    out = run.out;
    return run.status;
}

// A light sheet turned by 10 degrees on a dark desk, written as PNG.
std::string WriteTurnedSheet(const test::TempDir& dir, cv::Point2f center, cv::Size2f size) {
    cv::Mat frame(900, 1200, CV_8UC3, cv::Scalar(60, 80, 110));
    cv::Point2f corners[4];
    cv::RotatedRect(center, size, 10.0f).points(corners);
    std::vector<cv::Point> poly(corners, corners + 4);
    cv::fillConvexPoly(frame, poly, cv::Scalar::all(235), cv::LINE_AA);
    const std::string path = (dir / "scene.png").string();
    cv::imwrite(path, frame);
    return path;
}

TEST(DetectCommand, PrintsOneJsonLinePerRectangle) {
    test::TempDir dir;
    const std::string path = WriteTurnedSheet(dir, {600, 450}, {500, 700});
    std::string out;
    ASSERT_EQ(RunDetectCli({path}, out), 0);
    // regex_match must cover the whole output, so a second rectangle line or any missing key
    // breaks the match.
    const std::regex line(
        R"(\{"center":\[([-0-9.e]+),([-0-9.e]+)\],"size":\[([-0-9.e]+),([-0-9.e]+)\],"angle":([-0-9.e]+),)"
        R"("corners":\[(\[[-0-9.e]+,[-0-9.e]+\],?){4}\]\}\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, line)) << out;
    EXPECT_NEAR(std::stod(m[1]), 600, 10);
    EXPECT_NEAR(std::stod(m[2]), 450, 10);
    const double angle = std::stod(m[5]);
    EXPECT_TRUE(angle >= -90 && angle < 0) << angle;
    // Sides in the legacy convention: -80 degrees with 700 x 500.
    EXPECT_NEAR(angle, -80, 1.5);
    // The drawn 500 x 700 is reported the other way round, paired with the angle near -80.
    EXPECT_NEAR(std::stod(m[3]), 700, 15);
    EXPECT_NEAR(std::stod(m[4]), 500, 15);

    ASSERT_EQ(RunDetectCli({"--multi", path}, out), 0);
    // One sheet with `--multi` still gives exactly one line.
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(DetectCommand, NothingFoundUsageAndUnreadableFiles) {
    test::TempDir dir;
    const std::string blank = (dir / "blank.png").string();
    cv::imwrite(blank, cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(90)));
    std::string out;
    ASSERT_EQ(RunDetectCli({blank}, out), 0);
    EXPECT_EQ(out, "{\"found\":false}\n");
    ASSERT_EQ(RunDetectCli({"--multi", blank}, out), 0);
    EXPECT_EQ(out, "{\"found\":false}\n");
    // Usage mistakes give 2, while an unreadable file gives 1.
    EXPECT_EQ(RunDetectCli({}, out), 2);
    EXPECT_EQ(RunDetectCli({"--bogus", blank}, out), 2);
    EXPECT_EQ(RunDetectCli({(dir / "missing.png").string()}, out), 1);
}

}  // namespace
}  // namespace velmora
