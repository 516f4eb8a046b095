#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_process_fixture.h"
#include "output/ini_file.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

// A valid white RGB PNG of any size, made without ever holding its pixels:
// every row deflates alone (a full flush resets the compressor), so one
// compressed row repeated is the whole stream, and the checksum of the
// repeated rows is combined rather than computed over gigabytes. A
// 30000 x 30000 image comes to a few megabytes, and a reader that does not
// check the size in the header first spends gigabytes and minutes on it.
std::string WhitePng(uint32_t width, uint32_t height) {
    const std::string row(1 + 3 * static_cast<size_t>(width), '\xFF');
    std::string filtered = row;
    filtered[0] = 0;  // filter type None
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string block(deflateBound(&z, static_cast<uLong>(filtered.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(filtered.data());
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);

    // adler32 of `height` copies of the row, by doubling.
    const uLong rowSum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(filtered.data()),
                static_cast<uInt>(filtered.size()));
    uLong total = adler32(0, nullptr, 0);
    uLong power = rowSum;
    z_off_t powerLength = static_cast<z_off_t>(filtered.size());
    for (uint32_t n = height; n > 0; n >>= 1) {
        if (n & 1) total = adler32_combine(total, power, powerLength);
        power = adler32_combine(power, power, powerLength);
        powerLength *= 2;
    }

    std::string idat = "\x78\xDA";
    idat.reserve(2 + block.size() * height + 8);
    for (uint32_t y = 0; y < height; ++y) idat += block;
    idat += std::string("\x03\x00", 2);  // an empty final block
    PutBigEndian(idat, static_cast<uint32_t>(total));

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", "");
    return png;
}

TEST(ImageBomb, TheBombIsARealPng) {
    TempDir dir;
    test::WriteFileBytes(dir / "small.png", WhitePng(300, 200));
    const cv::Mat small = cv::imread((dir / "small.png").string());
    ASSERT_EQ(small.size(), cv::Size(300, 200));
    EXPECT_EQ(cv::countNonZero(small.reshape(1) != 255), 0);
}

// A 30000 x 30000 PNG of a few megabytes: every command refuses it from its
// header, naming the limit, long before a decoder would have taken 2.7 GB.
// The bounds are a hundred times what a refusal costs, for a shared machine.
TEST(ImageBomb, EveryCommandRefusesItQuicklyAndCheaply) {
    TempDir dir;
    const std::string bomb = (dir / "bomb.png").string();
    test::WriteFileBytes(bomb, WhitePng(30000, 30000));
    EXPECT_LT(fs::file_size(bomb), 10u << 20);
    const std::string small = (dir / "small.png").string();
    test::WriteFileBytes(small, WhitePng(40, 30));
    const std::string config = (dir / "Sys.ini").string();
    const std::string out = (dir / "out").string();
    const std::vector<std::vector<std::string>> commands = {
        {"process", "--set", "FILE/FOLDPATH=" + out, bomb},
        {"detect", bomb},
        {"ocr", bomb},
        {"orientation", bomb},
        {"barcode", bomb},
        {"pdf", (dir / "b.pdf").string(), bomb},
        {"tiff", (dir / "b.tif").string(), bomb},
        {"merge", small, bomb, (dir / "m").string()},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.begin() + 1, {"--config", config});
        const test::CliProcessRun run = test::RunCliProcess(args);
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("above the limit of 100.0 megapixels"), std::string::npos)
            << args[0] << ": " << run.err;
        EXPECT_LT(run.seconds, 10.0) << args[0];
        EXPECT_LT(run.maxRssKiB, 1L << 20) << args[0] << ": KiB";
        std::cout << "[ bomb     ] " << args[0] << ": " << run.seconds << " s, peak memory at most "
                  << run.maxRssKiB / 1024 << " MiB (this test's own peak included)\n";
    }
    EXPECT_FALSE(fs::exists(dir / "b.pdf"));
    EXPECT_FALSE(fs::exists(dir / "b.tif"));
    EXPECT_FALSE(fs::exists(dir / "m.jpg"));
}

// A photo torn in half (with or without an end marker after the tear) or
// whose header claims far more than its data holds is no page: every command
// refuses it with libjpeg's reason and writes nothing, as `pdf` always did.
TEST(TornJpeg, EveryCommandRefusesItWithTheReason) {
    TempDir dir;
    cv::Mat photo(240, 320, CV_8UC3);
    cv::randu(photo, 0, 256);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", photo, encoded));
    const std::string whole(encoded.begin(), encoded.end());
    std::string claimsMore = whole;
    // The frame header (SOF0): height and width after the segment length
    // and the sample precision.
    const size_t sof = claimsMore.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    claimsMore.replace(sof + 5, 4, std::string("\x27\x10\x27\x10", 4));  // 10000 x 10000
    const struct {
        const char* what;
        std::string bytes;
    } torn[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut in half, end marker", whole.substr(0, whole.size() / 2) + "\xFF\xD9"},
        {"claims 10000 x 10000", claimsMore},
    };
    const std::string good = (dir / "good.png").string();
    cv::imwrite(good, photo);
    const std::string config = (dir / "Sys.ini").string();
    const std::string out = (dir / "out").string();
    for (const auto& t : torn) {
        const std::string image = (dir / "torn.jpg").string();
        test::WriteFileBytes(image, t.bytes);
        const std::vector<std::vector<std::string>> commands = {
            {"process", "--set", "FILE/FOLDPATH=" + out, image},
            {"detect", image},
            {"pdf", (dir / "t.pdf").string(), image},
            {"tiff", (dir / "t.tif").string(), image},
            {"merge", good, image, (dir / "m").string()},
        };
        for (std::vector<std::string> args : commands) {
            args.insert(args.begin() + 1, {"--config", config});
            const test::CliProcessRun run = test::RunCliProcess(args);
            EXPECT_EQ(run.status, 1) << t.what << ", " << args[0] << ": " << run.err;
            const bool reason = run.err.find("Premature end") != std::string::npos ||
                                run.err.find("Corrupt JPEG data") != std::string::npos ||
                                run.err.find("above the limit") != std::string::npos;
            EXPECT_TRUE(reason) << t.what << ", " << args[0] << ": " << run.err;
        }
        EXPECT_FALSE(fs::exists(dir / "t.pdf")) << t.what;
        EXPECT_FALSE(fs::exists(dir / "t.tif")) << t.what;
        EXPECT_FALSE(fs::exists(dir / "m.jpg")) << t.what;
        if (fs::exists(out)) {
            for (const auto& entry : fs::recursive_directory_iterator(out))
                EXPECT_FALSE(entry.is_regular_file()) << t.what << ": " << entry.path();
        }
    }
}

// Four runs of twenty pages each, at the same time, on one settings file:
// every page ends up in a file of its own that reads back, and the settings
// file is still whole.
TEST(ConcurrentRuns, FourRunsOnOneSettingsFileKeepEveryPage) {
    TempDir dir;
    const std::string config = (dir / "Sys.ini").string();
    const std::string out = (dir / "out").string();
    std::vector<std::string> pages;
    for (int i = 0; i < 20; ++i) {
        cv::Mat page(90, 120, CV_8UC3, cv::Scalar(200, 210, 220));
        cv::putText(page, std::to_string(i), {20, 60}, cv::FONT_HERSHEY_SIMPLEX, 1.5, {20, 20, 20},
                    3);
        pages.push_back((dir / ("p" + std::to_string(i) + ".png")).string());
        cv::imwrite(pages.back(), page);
    }
    std::vector<std::string> args = {"process",
                                     "--config",
                                     config,
                                     "--set",
                                     "FILE/FOLDPATH=" + out,
                                     "--set",
                                     "IMAGE/DATEFOLDER=FALSE",
                                     "--set",
                                     "FILE/TypeofImageName=0"};
    args.insert(args.end(), pages.begin(), pages.end());
    std::vector<std::unique_ptr<test::CCliProcess>> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(std::make_unique<test::CCliProcess>(args));
    std::vector<std::string> printed;
    for (auto& process : runs) {
        const test::CliProcessRun run = process->Wait();
        EXPECT_EQ(run.status, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) printed.push_back(line);
    }
    const std::set<std::string> distinct(printed.begin(), printed.end());
    EXPECT_EQ(printed.size(), 80u);
    EXPECT_EQ(distinct.size(), 80u);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        ++files;
        EXPECT_EQ(entry.path().filename().string().rfind(".velmora-", 0), std::string::npos)
            << "temporary file left: " << entry.path();
    }
    EXPECT_EQ(files, 80u);
    for (const std::string& path : distinct) {
        EXPECT_EQ(cv::imread(path).size(), cv::Size(120, 90)) << path;
    }
    IniFile stored(config);
    EXPECT_EQ(stored.GetProblem(), IniFile::Problem::kNone);
    // Each run counts on from the number it read at its start and stores
    // its own: which run stores last, and how far the others had got when
    // it started, is up to the scheduler. The number is one a run ended
    // with: twenty pages on from a start between 0 and 60.
    const int index = std::stoi(stored.ReadString("IMAGE", "INDEX"));
    EXPECT_GE(index, 20);
    EXPECT_LE(index, 80);
    EXPECT_EQ(stored.ReadString("FILE", "TypeofImageName"), "1") << "--set values are not stored";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// OpenCV's readers print their complaints themselves; the operator sees one
// line from the program, with the reason, and OpenCV's text goes to the log.
TEST(OpenCvMessages, AFileOpenCvCannotReadGivesOnlyOurMessageWithItsReason) {
    struct Case {
        const char* extension;
        const char* reason;
    };
    const Case cases[] = {{".bmp", "Unexpected end of input stream"}, {".jp2", "Stream too short"}};
    TempDir dir;
    const fs::path log = dir / "log.log";
    setenv("VELMORA_LOG", log.c_str(), 1);
    for (const Case& c : cases) {
        const fs::path whole = dir / (std::string("whole") + c.extension);
        ASSERT_TRUE(
            cv::imwrite(whole.string(), cv::Mat(200, 300, CV_8UC3, cv::Scalar(90, 160, 200))));
        const fs::path cut = dir / (std::string("cut") + c.extension);
        const uintmax_t size = fs::file_size(whole);
        fs::copy_file(whole, cut);
        fs::resize_file(cut, size / 2);
        const test::CliProcessRun run =
            test::RunCliProcess({"detect", "--config", (dir / "Sys.ini").string(), cut.string()});
        EXPECT_EQ(run.status, 1) << c.extension;
        std::istringstream lines(run.err);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_EQ(line.rfind("velmora-cli detect: ", 0), 0u) << line;
        }
        EXPECT_EQ(count, 1) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(test::ReadFileBytes(log).find(c.reason), std::string::npos) << c.extension;
    }
    unsetenv("VELMORA_LOG");
}

}  // namespace
}  // namespace velmora
