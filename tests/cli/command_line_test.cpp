/*
 * Checks the command-line surface of velmora-cli through in-process runs: help text, usage errors
 * with status 2, number options, --config and --set on every command, the reasons images cannot be
 * read, barcode output escaping and a machine with no camera. The fixture gives each test a
 * temporary folder holding an 80 x 60 page image and the path of a settings file there. Tests that
 * loop over cli::Commands() cover every registered command without listing it.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/device_discovery.h"
#include "cli/cli_command.h"
#include "cli_run_fixture.h"
#include "output/system_settings.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::CliRun;
using test::TempDir;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The command line as scripts drive it: every command answers --help,
// takes --config and --set, and refuses what it does not understand with
// status 2.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() {
        // Overwritten (last argument 1) so any path the program derives from XDG_PICTURES_DIR lies
        // inside the temporary folder.
        setenv("XDG_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
        m_image = (m_dir / "page.png").string();
        // 60 rows by 80 columns: 4800 pixels, which the MaxPixels test below compares against its
        // limit of 1000.
        cv::imwrite(m_image, cv::Mat(60, 80, CV_8UC3, cv::Scalar(200, 210, 220)));
        m_config = (m_dir / "Sys.ini").string();
    }
    TempDir m_dir;
    std::string m_image, m_config;
};

TEST_F(CommandLineTest, EveryCommandPrintsItsHelpAndDoesNothingElse) {
    // Working in the temporary folder, any file a command made from the operand "out.pdf" or from
    // the help flag would land here, where the checks after the loop look for it.
    const fs::path before = fs::current_path();
    fs::current_path(m_dir.Path());
    for (const cli::CommandEntry& command : cli::Commands()) {
        for (const char* help : {"--help", "-h"}) {
            // Operands after the help flag must not be acted on; the run still ends with status 0.
            const CliRun run = Cli({command.name, help, "out.pdf", "x.png"});
            EXPECT_EQ(run.status, 0) << command.name << " " << help << ": " << run.err;
            // rfind with position 0 only matches at the start, so this checks the output begins
            // with the command's usage line.
            EXPECT_EQ(run.out.rfind(std::string("usage: velmora-cli ") + command.name, 0), 0u)
                << run.out;
            EXPECT_TRUE(Contains(run.out, "--config FILE")) << command.name;
        }
    }
    EXPECT_FALSE(fs::exists("--help.pdf"));
    EXPECT_FALSE(fs::exists("out.pdf"));
    fs::current_path(before);

    // The top-level help must list every setting key as "SECTION/KEY: ".
    const CliRun all = Cli({"--help"});
    EXPECT_EQ(all.status, 0);
    for (const SettingKey& key : SettingKeys()) {
        EXPECT_TRUE(Contains(all.out, std::string(key.section) + "/" + key.key + ": ")) << key.key;
    }
}

TEST_F(CommandLineTest, UnknownOptionsAndWrongOperandsAreUsageErrors) {
    for (const cli::CommandEntry& command : cli::Commands()) {
        const CliRun run = Cli({command.name, "--bogus", m_image});
        EXPECT_EQ(run.status, 2) << command.name;
        EXPECT_TRUE(Contains(run.err, "unknown option '--bogus'")) << run.err;
        EXPECT_TRUE(Contains(run.err, std::string("usage: velmora-cli ") + command.name))
            << run.err;
    }
    // Wrong operand counts or options missing their value: e.g. detect takes exactly one image,
    // and merge needs an output after its two images, as the --config test below gives it.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"detect"},
                                               {"detect", m_image, m_image},
                                               {"ocr"},
                                               {"orientation"},
                                               {"barcode"},
                                               {"pdf", "out.pdf"},
                                               {"tiff", "out.tif"},
                                               {"merge", m_image, m_image},
                                               {"cameras", m_image},
                                               {"capture", m_image},
                                               {"record", "--virtual-camera"},
                                               {"process", "--name"}}) {
        EXPECT_EQ(Cli(args).status, 2) << args[0] << " " << args.size();
    }
}

// A number option takes a whole, finite number in its range, or the
// command refuses to start.
TEST_F(CommandLineTest, NumberOptionsTakeOnlyNumbersInTheirRange) {
    // The default device environment, so the capture and record cases do not depend on one left by
    // another test.
    SetDeviceEnvironment(DeviceEnvironment{});
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"capture", "--count", "2x"}},
        {{"capture", "--count", "0"}},
        {{"capture", "--count", "-1"}},
        {{"capture", "--count", "1.5"}},
        {{"capture", "--interval", "abc"}},
        {{"capture", "--interval", "inf"}},
        {{"capture", "--interval", "1e308"}},
        {{"capture", "--interval", "nan"}},
        {{"capture", "--interval", "-1"}},
        {{"capture", "--interval", "90000"}},
        {{"record", "--seconds", "nan"}},
        {{"record", "--seconds", "0"}},
        {{"record", "--seconds", "inf"}},
        {{"record", "--seconds", "abc"}},
        {{"merge", "--gap", "-1", m_image, m_image, "m"}},
        {{"merge", "--gap", "2x", m_image, m_image, "m"}},
        {{"merge", "--color", "3", m_image, m_image, "m"}},
        {{"tiff", "--color", "abc", "t.tif", m_image}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Trace for merge: {"merge", "--gap", "-1", ...} becomes {"merge", "--config", path,
        // "--virtual-camera=...", "--gap", ...}, and erasing index 3 takes out the camera option
        // these two commands are not given.
        args.insert(args.begin() + 1, {"--config", m_config, "--virtual-camera=" + m_image});
        if (args[0] == "merge" || args[0] == "tiff") args.erase(args.begin() + 3);
        const CliRun run = Cli(args);
        // Every case holds at least an option and its value, so indexes 1 and 2 exist.
        EXPECT_EQ(run.status, 2) << args[0] << " " << c.args[1] << " " << c.args[2] << ": "
                                 << run.err;
        // The refusal comes before the command prints anything to standard output.
        EXPECT_TRUE(run.out.empty());
    }
}

// Every command reads its settings with --config and --set: a pixel limit
// set for the run refuses the page before anything is decoded.
TEST_F(CommandLineTest, EveryCommandTakesConfigAndSet) {
    const std::string limit = "IMAGE/MaxPixels=1000";
    const std::vector<std::vector<std::string>> runs = {
        {"detect", m_image},
        {"process", m_image},
        {"ocr", m_image},
        {"orientation", m_image},
        {"barcode", m_image},
        {"pdf", (m_dir / "o.pdf").string(), m_image},
        {"tiff", (m_dir / "o.tif").string(), m_image},
        {"merge", m_image, m_image, (m_dir / "m").string()},
    };
    for (std::vector<std::string> args : runs) {
        args.insert(args.begin() + 1, {"--config", m_config, "--set", limit});
        const CliRun run = Cli(args);
        // A page over the limit fails the run (status 1), not the command line (status 2).
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.out;
        EXPECT_TRUE(Contains(run.err,
                             "is 80 x 60 pixels (4800 pixels), above the limit of 1000 "
                             "pixels (IMAGE/MaxPixels)"))
            << args[0] << ": " << run.err;
    }
    // These commands take no image operand, so an invalid value given through --set, refused with
    // status 2, shows they read it.
    for (const char* command : {"cameras", "capture", "record"}) {
        const CliRun run = Cli({command, "--config", m_config, "--set", "IMAGE/COLOR=abc"});
        EXPECT_EQ(run.status, 2) << command << ": " << run.err;
    }
}

// What stands in the way of reading an image is named, not only "cannot
// read".
TEST_F(CommandLineTest, ImagesThatCannotBeReadSayWhy) {
    test::WriteFileBytes(m_dir / "empty.png", "");
    // Starts like a PNG file but ends after ten bytes.
    test::WriteFileBytes(m_dir / "cut.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    test::WriteFileBytes(m_dir / "text.png", "not an image at all\n");
    // A PNG header claiming 30000 x 30000 pixels, with no pixels after it.
    std::string bomb("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\x75\x30\x08\x02\0\0\0", 29);
    bomb += "\0\0\0\0";
    test::WriteFileBytes(m_dir / "bomb.png", bomb);
    fs::create_directory(m_dir / "folder.png");
    const std::pair<std::string, std::string> cases[] = {
        {"missing.png", "does not exist"},
        {"folder.png", "is a folder"},
        {"empty.png", "is empty"},
        {"cut.png", "is a damaged or cut-off PNG file"},
        {"text.png", "cannot be decoded"},
        {"bomb.png",
         "is 30000 x 30000 pixels (900.0 megapixels), above the limit of 100.0 megapixels"},
    };
    for (const auto& [name, reason] : cases) {
        const CliRun run = Cli({"detect", "--config", m_config, (m_dir / name).string()});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TRUE(Contains(run.err, reason)) << name << ": " << run.err;
    }
}

// One line is one code: with several images each line starts with its
// image, and a tab, line break, backslash or other control byte (a terminal
// escape sequence) in the data is escaped.
TEST_F(CommandLineTest, BarcodeLinesAreLabelledAndEscaped) {
    // The test image is made with the qrencode program, so the test is skipped where it is not
    // installed.
    if (!test::HaveProgram("qrencode")) GTEST_SKIP() << "qrencode is needed to make QR codes";
    // Tab, line break, backslash, an escape sequence and a bell byte: each kind of byte that must
    // be escaped.
    const std::string data = "A\tB\nC\\D\x1b[2J\x07";
    test::WriteFileBytes(m_dir / "data.bin", data);
    const std::string code = (m_dir / "code.png").string();
    test::RunCommand("qrencode -8 -s 8 -m 4 -r " + test::ShellQuote((m_dir / "data.bin").string()) +
                     " -o " + test::ShellQuote(code));
    ASSERT_FALSE(cv::imread(code).empty());
    // Tab, line break and backslash become \t, \n and \\, and other control bytes become \x and
    // two lowercase hex digits, while the printable "[2J" stays as it is.
    const std::string escaped = "QR-Code\tA\\tB\\nC\\\\D\\x1b[2J\\x07\n";

    // With one image the line carries no image label.
    CliRun run = Cli({"barcode", "--config", m_config, code});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, escaped);
    // The plain page holds no code and adds no line; each code's line starts with its image path
    // and a tab.
    run = Cli({"barcode", "--config", m_config, code, m_image, code});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, code + "\t" + escaped + code + "\t" + escaped);
}

TEST_F(CommandLineTest, NoCameraIsAFailure) {
    DeviceEnvironment nothing;
    // Both roots point at folders that do not exist, so discovery finds no device.
    nothing.sysfsRoot = m_dir.Path() / "sys";
    nothing.devRoot = m_dir.Path() / "dev";
    SetDeviceEnvironment(nothing);
    const CliRun run = Cli({"cameras", "--config", m_config});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "no camera found")) << run.err;
    // An EXPECT failure does not return early, so the default environment is restored for later
    // tests even when a check above fails.
    SetDeviceEnvironment(DeviceEnvironment{});
}

}  // namespace
}  // namespace velmora
