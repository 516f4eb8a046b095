#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "output/naming.h"
#include "output/system_settings.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Every key a complete settings file holds.
const std::vector<std::pair<std::string, std::string>> kAllKeys = {
    {"FILE", "FOLDPATH"},       {"FILE", "PREFIX"},          {"FILE", "PRECHOOSE"},
    {"IMAGE", "INDEX"},         {"FILE", "TypeofImageName"}, {"IMAGE", "XDPI"},
    {"IMAGE", "YDPI"},          {"IMAGE", "JPGQuality"},     {"SOUND", "Play"},
    {"Camera", "AutoExposure"}, {"Camera", "Exposure"},      {"IMAGE", "NoiseSize"},
    {"IMAGE", "DocCamWidth"},   {"IMAGE", "DocCamHeight"},   {"IMAGE", "PorCamWidth"},
    {"IMAGE", "PorCamHeight"},  {"PRINT", "TYPE"},           {"IMAGE", "CutLeft"},
    {"IMAGE", "CutTop"},        {"IMAGE", "CutRight"},       {"IMAGE", "CutBottom"},
    {"IMAGE", "CUTPAGETYPE"},   {"IMAGE", "ISMUTICUTPAGE"},  {"WaterMark", "DateMark"},
    {"WaterMark", "Custom"},    {"WaterMark", "Name"},       {"WaterMark", "Color"},
    {"WaterMark", "Position"},  {"WaterMark", "Size"},       {"WaterMark", "Transparency"},
    {"IMAGE", "IMG_FORMAT"},    {"IMAGE", "PDFORTIF"},       {"IMAGE", "SHADOW"},
    {"IMAGE", "DOCCHECK"},      {"IMAGE", "DEFORMATION"},    {"IMAGE", "BARCODETOFILE"},
    {"OTHER", "ROTATION"},      {"OTHER", "MERGE"},          {"OTHER", "RECOGNIZE"},
    {"IMAGE", "COLOR"},         {"POSITION", "Document"},    {"POSITION", "Portrait"},
    {"OTHER", "SRC"},           {"IMAGE", "DATEFOLDER"},     {"IMAGE", "CHANNELS"},
    {"OCR", "LanguageModel"},   {"OCR", "SearchablePdf"},    {"IMAGE", "MaxPixels"},
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep the default picture folder inside the test's own folder.
        setenv("XDG_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
        // No desktop language unless a test sets one.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "C", 1);
    }

    SystemSettings LoadFrom(const std::string& content) {
        WriteFileBytes(Path(), content);
        SystemSettings settings;
        EXPECT_TRUE(settings.ini.EnsureFile(Path()));
        EXPECT_TRUE(settings.Load());
        return settings;
    }
    std::string Path() const { return (m_dir / "Sys.ini").string(); }

    TempDir m_dir;
};

TEST_F(SettingsTest, FirstStartWritesEveryKeyWithItsDefault) {
    SystemSettings settings;
    ASSERT_TRUE(settings.ini.EnsureFile(Path()));
    settings.Load();

    IniFile reread(Path());
    for (const auto& [section, key] : kAllKeys) {
        EXPECT_FALSE(reread.ReadString(section, key).empty() && key != "Name")
            << section << "/" << key << " missing";
    }
    EXPECT_EQ(reread.ReadString("SOUND", "Play"), "true");
    EXPECT_EQ(reread.ReadString("Camera", "AutoExposure"), "true");
    EXPECT_EQ(reread.ReadString("IMAGE", "DATEFOLDER"), "TRUE");
    EXPECT_EQ(reread.ReadString("OTHER", "SRC"), "TRUE");
    EXPECT_EQ(reread.ReadString("IMAGE", "JPGQuality"), "70");
    EXPECT_EQ(reread.ReadString("IMAGE", "NoiseSize"), "5");
    EXPECT_EQ(reread.ReadString("IMAGE", "XDPI"), "-1");
    EXPECT_EQ(reread.ReadString("FILE", "PRECHOOSE"), "IMG|TXT|JPG");
    EXPECT_EQ(reread.ReadString("FILE", "TypeofImageName"), "1");
    EXPECT_EQ(reread.ReadString("Language", "Current"), "") << "the desktop's language rules";
    EXPECT_EQ(reread.ReadString("POSITION", "Document"), "0,0,100,100");
    EXPECT_EQ(reread.ReadString("OCR", "LanguageModel"), "TRUE");
    EXPECT_EQ(reread.ReadString("OCR", "SearchablePdf"), "FALSE");
    EXPECT_EQ(settings.folderPath, (m_dir / "pictures" / "Velmora").string());
}

struct ReadRuleCase {
    std::string file;
    std::function<bool(const SystemSettings&)> holds;
    std::string what;
};

TEST_F(SettingsTest, ReadRulesAndNormalisation) {
    const std::vector<ReadRuleCase> cases = {
        {"[IMAGE]\nIMG_FORMAT=7\n", [](auto& s) { return s.imgFormat == 0; }, "IMG_FORMAT 7"},
        {"[IMAGE]\nPDFORTIF=-1\n", [](auto& s) { return s.pdfOrTif == DocumentMode::kNone; },
         "PDFORTIF -1"},
        {"[OTHER]\nROTATION=45\n", [](auto& s) { return s.rotation == 0; }, "ROTATION 45"},
        {"[OTHER]\nROTATION=270\n", [](auto& s) { return s.rotation == 270; }, "ROTATION 270"},
        {"[FILE]\nTypeofImageName=abc\n",
         [](auto& s) { return s.typeOfImageName == NamingMode::kFreeName; }, "abc"},
        {"[FILE]\nTypeofImageName=\n",
         [](auto& s) { return s.typeOfImageName == NamingMode::kTime; }, "empty"},
        {"[FILE]\nTypeofImageName=0\n",
         [](auto& s) { return s.typeOfImageName == NamingMode::kPrefix; }, "0"},
        {"[SOUND]\nPlay=TRUE\n", [](auto& s) { return !s.playSound; }, "Play TRUE"},
        {"[IMAGE]\nSHADOW=true\n", [](auto& s) { return !s.shadow; }, "SHADOW true"},
        {"[IMAGE]\nDATEFOLDER=false\n", [](auto& s) { return !s.dateFolder; }, "false"},
        {"[IMAGE]\nDATEFOLDER=False\n", [](auto& s) { return !s.dateFolder; }, "False"},
        {"[IMAGE]\nDATEFOLDER=0\n", [](auto& s) { return s.dateFolder; }, "DATEFOLDER 0"},
        {"[OTHER]\nSRC=false\n", [](auto& s) { return s.keepSource; }, "SRC false"},
        {"[OTHER]\nSRC=FALSE\n", [](auto& s) { return !s.keepSource; }, "SRC FALSE"},
        {"[IMAGE]\nCOLOR=3\n", [](auto& s) { return s.color == ColorMode::kColor; }, "COLOR 3"},
        {"[Camera]\nExposure=  -12abc\n", [](auto& s) { return s.exposure == -12; }, "strtol rule"},
        // A running number below 0 would put a minus sign into file names.
        {"[IMAGE]\nINDEX=-5\n", [](auto& s) { return s.index == 0; }, "negative INDEX"},
        {"[IMAGE]\nXDPI=abc\n", [](auto& s) { return s.xDpi == 0; }, "no digits"},
        {"[IMAGE]\nXDPI=99999999999\n", [](auto& s) { return s.xDpi == INT32_MAX; }, "huge"},
        {"[POSITION]\nDocument=\n",
         [](auto& s) {
             return s.documentRect == IntRect{0, 0, 100, 100};
         },
         "empty rect"},
        {"[POSITION]\nDocument=10,20,300,400\n",
         [](auto& s) {
             return s.documentRect == IntRect{10, 20, 300, 400};
         },
         "rect"},
        {"[other]\nMerge=TRUE\n", [](auto& s) { return s.merge; }, "case-blind names"},
        {"", [](auto& s) { return s.ocrLanguageModel && !s.ocrSearchablePdf; }, "OCR defaults"},
        {"[OCR]\nLanguageModel=FALSE\n", [](auto& s) { return !s.ocrLanguageModel; }, "LM off"},
        {"[OCR]\nLanguageModel=false\n", [](auto& s) { return !s.ocrLanguageModel; }, "LM false"},
        {"[OCR]\nLanguageModel=0\n", [](auto& s) { return s.ocrLanguageModel; }, "LM 0"},
        {"[OCR]\nSearchablePdf=TRUE\n", [](auto& s) { return s.ocrSearchablePdf; }, "PDF on"},
        {"[OCR]\nSearchablePdf=yes\n", [](auto& s) { return !s.ocrSearchablePdf; }, "PDF yes"},
        {"[Language]\nCurrent=EN\n", [](auto& s) { return s.language == 1; }, "EN"},
        {"[Language]\nCurrent=en\n", [](auto& s) { return s.language == 0; }, "en"},
        {"[FILE]\nPREFIX=  spaced \n", [](auto& s) { return s.prefix == "spaced"; }, "blanks"},
    };
    for (const ReadRuleCase& c : cases) {
        EXPECT_TRUE(c.holds(LoadFrom(c.file))) << c.what;
    }
}

// Until Language/Current is chosen the station speaks the desktop's
// language, and writing the settings does not fix it for ever.
TEST_F(SettingsTest, TheLanguageFollowsTheDesktopUntilChosen) {
    struct Case {
        const char* lang;
        const char* lcAll;
        const char* stored;
        int language;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", "", "", 0},
        {"en_GB.UTF-8", "", "", 1},
        {"de_DE.UTF-8", "", "", 1},
        {"zh_TW.UTF-8", "", "", 0},
        {"C", "", "", 0},
        {"zh_CN.UTF-8", "en_US.UTF-8", "", 1},
        {"en_US.UTF-8", "", "CN", 0},
        {"zh_CN.UTF-8", "", "EN", 1},
        {"en_US.UTF-8", "", "garbage", 1},
    };
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        setenv("LC_ALL", c.lcAll, 1);
        const std::string file =
            *c.stored ? std::string("[Language]\nCurrent=") + c.stored + "\n" : "";
        SystemSettings settings = LoadFrom(file);
        EXPECT_EQ(settings.language, c.language) << c.lang << " " << c.lcAll << " " << c.stored;
        ASSERT_TRUE(settings.Save());
        // What the file says stays as it was; none is invented.
        EXPECT_EQ(IniFile(Path()).ReadString("Language", "Current"), c.stored);
    }
}

TEST_F(SettingsTest, NormalisedValuesAreWrittenBackAtOnce) {
    LoadFrom("[IMAGE]\nIMG_FORMAT=7\n[OTHER]\nROTATION=45\n");
    IniFile reread(Path());
    EXPECT_EQ(reread.ReadString("IMAGE", "IMG_FORMAT"), "0");
    EXPECT_EQ(reread.ReadString("OTHER", "ROTATION"), "0");
}

TEST_F(SettingsTest, SaveRoundTripsValuesAndReducesRotation) {
    SystemSettings settings = LoadFrom("");
    settings.rotation = 450;
    settings.dateFolder = false;
    settings.watermarkName = " 中文 水印 ";
    settings.folderPath = "/tmp/带 空格/Velmora";
    settings.documentRect = {-5, 6, 700, 800};
    settings.index = 123456;
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(settings.rotation, 90);

    SystemSettings reread;
    reread.ini = IniFile(Path());
    reread.Load();
    EXPECT_EQ(reread.rotation, 90);
    EXPECT_FALSE(reread.dateFolder);
    EXPECT_EQ(reread.watermarkName, " 中文 水印 ");
    EXPECT_EQ(reread.folderPath, "/tmp/带 空格/Velmora");
    EXPECT_EQ(reread.documentRect, (IntRect{-5, 6, 700, 800}));
    EXPECT_EQ(reread.index, 123456);
}

TEST_F(SettingsTest, LongValuesComeBackCutTo259Characters) {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "水";
    SystemSettings settings = LoadFrom("[WaterMark]\nName=" + name + "\n");
    std::string expected;
    for (int i = 0; i < 259; ++i) expected += "水";
    EXPECT_EQ(settings.watermarkName, expected);
}

TEST_F(SettingsTest, HostileTextLoadsWithoutHarmAndKeepsUnknownLines) {
    std::string hostile = "[FILE]\nPREFIX=first\n";
    hostile += "; a comment the operator wrote\n[Custom Section]\nmyKey=kept\n";
    hostile += "[FILE]\nPREFIX=second\n";              // duplicate section: the first wins
    hostile += "; " + std::string(60000, 'x') + "\n";  // a long line
    hostile += "[IMAGE]\nINDEX=\xff\xfe\x80\n";        // invalid UTF-8
    hostile += "=no key\n[]\n";
    SystemSettings settings = LoadFrom(hostile);
    EXPECT_EQ(settings.prefix, "first");
    EXPECT_EQ(settings.index, 0);
    settings.Save();

    const std::string saved = ReadFileBytes(Path());
    EXPECT_NE(saved.find("; a comment the operator wrote"), std::string::npos);
    EXPECT_NE(saved.find("myKey=kept"), std::string::npos);
    EXPECT_NE(saved.find(std::string(60000, 'x')), std::string::npos);
    EXPECT_EQ(IniFile(Path()).ReadString("Custom Section", "MYKEY"), "kept");
}

// A write changes the one value it writes: comments, unknown keys and
// sections, odd spacing, CR LF line ends and a missing last line end stay
// byte for byte, and lines it adds end like the file's.
TEST_F(SettingsTest, AWriteChangesOnlyTheValueItWrites) {
    const std::string original =
        "; Velmora settings, kept by hand\r\n"
        "[IMAGE]\r\n"
        "  Index =  41   \r\n"
        "Unknown = stays ; as written\r\n"
        "\r\n"
        "[Other Program]\r\n"
        "Path=C:\\x\\y\r\n"
        "[FILE]\r\n"
        "PREFIX=SCAN";
    WriteFileBytes(Path(), original);
    IniFile ini(Path());
    ASSERT_TRUE(ini.WriteString("IMAGE", "INDEX", "42", false));
    std::string expected = original;
    expected.replace(expected.find("41   "), 5, "42");
    EXPECT_EQ(ReadFileBytes(Path()), expected);

    ASSERT_TRUE(ini.WriteString("FILE", "TypeofImageName", "0", false));
    EXPECT_EQ(ReadFileBytes(Path()), expected + "\r\nTypeofImageName=0\r\n");
    ASSERT_TRUE(ini.WriteString("NEW", "Key", "v", false));
    EXPECT_EQ(ReadFileBytes(Path()), expected + "\r\nTypeofImageName=0\r\n\r\n[NEW]\r\nKey=v\r\n");
}

// Writes made together give the very bytes the same writes give one by
// one: comments, odd spacing, CR LF, a missing last line end, duplicate
// sections, a key written twice, overwrite-only keys present and missing.
TEST_F(SettingsTest, ABatchGivesTheBytesOfItsWritesMadeOneByOne) {
    const std::vector<IniFile::Write> writes = {
        {"IMAGE", "INDEX", "42"},
        {"FILE", "TypeofImageName", "0"},
        {"NEW", "Key", " padded "},
        {"image", "xdpi", "300", true},
        {"NEW", "Missing", "x", true},
        {"IMAGE", "Unknown", "changed"},
        {"IMAGE", "UNKNOWN", "stays ; as written"},
    };
    const std::string files[] = {
        "; kept by hand\r\n[IMAGE]\r\n  Index =  41   \r\nXDPI=96\r\n"
        "Unknown = stays ; as written\r\n\r\n[Other Program]\r\nPath=C:\\x\r\n"
        "[FILE]\r\nPREFIX=SCAN",
        "# comment\n[FILE]\nPREFIX=A\n\n[IMAGE]\nINDEX=1\n\n[FILE]\nPREFIX=B\n",
        "",
    };
    for (const std::string& original : files) {
        WriteFileBytes(m_dir / "one.ini", original);
        WriteFileBytes(m_dir / "batch.ini", original);
        IniFile single(m_dir / "one.ini");
        std::vector<bool> expected;
        for (const IniFile::Write& w : writes)
            expected.push_back(single.WriteString(w.section, w.key, w.value, w.overwriteOnly));
        IniFile batch(m_dir / "batch.ini");
        IniFile detached = IniFile(m_dir / "batch.ini").DetachedCopy();

        EXPECT_EQ(batch.WriteStrings(writes), expected) << original;
        EXPECT_EQ(ReadFileBytes(m_dir / "batch.ini"), ReadFileBytes(m_dir / "one.ini")) << original;
        EXPECT_NE(ReadFileBytes(m_dir / "batch.ini"), original);

        // A copy in memory takes the same values and writes nothing.
        WriteFileBytes(m_dir / "batch.ini", original);
        EXPECT_EQ(detached.WriteStrings(writes), expected);
        EXPECT_EQ(ReadFileBytes(m_dir / "batch.ini"), original);
        for (const char* key : {"INDEX", "Unknown"})
            EXPECT_EQ(detached.ReadString("IMAGE", key), single.ReadString("IMAGE", key));
        EXPECT_EQ(detached.ReadString("NEW", "Key"), " padded ");
    }
}

// A write whose line would not read back as written (a line break, a
// control byte, names the parser reads otherwise, an endless line) is
// refused alone: the file stays a settings file and takes the other writes.
TEST_F(SettingsTest, AValueTheFileCannotHoldIsRefusedAlone) {
    const IniFile::Write refused[] = {
        {"IMAGE", "INDEX", "4\n[IMAGE]\nINDEX=5"},
        {"IMAGE", "INDEX", "4\r"},
        {"WaterMark", "Name", "esc\x1b"},
        {"IMAGE", "IN=DEX", "4"},
        {"IMAGE", " INDEX", "4"},
        {"IMAGE", ";INDEX", "4"},
        {"IMA]GE", "INDEX", "4"},
        {"WaterMark", "Name", std::string(70000, 'n')},
    };
    const std::string original = "[IMAGE]\nINDEX=3\n";
    for (const IniFile::Write& bad : refused) {
        WriteFileBytes(Path(), original);
        IniFile ini(Path());
        EXPECT_FALSE(ini.WriteString(bad.section, bad.key, bad.value, false)) << bad.key;
        EXPECT_EQ(ReadFileBytes(Path()), original) << bad.key;
        EXPECT_EQ(ini.WriteStrings({{"IMAGE", "XDPI", "300"}, bad}),
                  (std::vector<bool>{true, false}))
            << bad.key;
        EXPECT_EQ(IniFile(Path()).GetProblem(), IniFile::Problem::kNone) << bad.key;
        EXPECT_EQ(IniFile(Path()).ReadString("IMAGE", "INDEX"), "3") << bad.key;
        EXPECT_EQ(IniFile(Path()).ReadString("IMAGE", "XDPI"), "300") << bad.key;
    }

    // In a save, such a key fails as a single failed write would: a chained
    // one stops the chain, the independent keys are stored regardless.
    SystemSettings settings = LoadFrom("");
    settings.folderPath = "/tmp/a\nb";
    settings.watermarkName = "bell\a";
    settings.xDpi = 300;
    settings.merge = true;
    EXPECT_TRUE(settings.Save()) << "CHANNELS was stored";
    IniFile reread(Path());
    EXPECT_EQ(reread.GetProblem(), IniFile::Problem::kNone);
    EXPECT_EQ(reread.ReadString("FILE", "FOLDPATH"), (m_dir / "pictures" / "Velmora").string());
    EXPECT_EQ(reread.ReadString("IMAGE", "XDPI"), "-1") << "chained after FOLDPATH";
    EXPECT_EQ(reread.ReadString("WaterMark", "Name"), "");
    EXPECT_EQ(reread.ReadString("OTHER", "MERGE"), "TRUE");
}

// Whatever is given as a settings file but is not text (a photo given by
// mistake, a file with NUL bytes, one endless line, megabytes) is never
// written: not by a load, not by a save, not by a single key.
TEST_F(SettingsTest, AFileThatIsNotTextIsRefusedAndNeverWritten) {
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    jpeg += std::string("\0\x10JFIF\0\x01\x01", 10) + "\r\n[IMAGE]\r\nINDEX=3\r\n";
    for (int i = 0; i < 4096; ++i) jpeg += static_cast<char>((i * 7919) & 0xFF);
    const struct {
        std::string what;
        std::string bytes;
        IniFile::Problem problem;
    } cases[] = {
        {"a JPEG", jpeg, IniFile::Problem::kNotText},
        {"text with a NUL byte", std::string("[IMAGE]\nINDEX=1\0\n", 17),
         IniFile::Problem::kNotText},
        {"a control byte", "[IMAGE]\nINDEX=1\x01\n", IniFile::Problem::kNotText},
        {"no line structure", std::string(100000, 'x'), IniFile::Problem::kNotText},
        {"megabytes", std::string(9 << 20, '\n'), IniFile::Problem::kTooLarge},
    };
    for (const auto& c : cases) {
        SystemSettings settings = LoadFrom(c.bytes);
        EXPECT_EQ(settings.ini.GetProblem(), c.problem) << c.what;
        EXPECT_FALSE(settings.ini.ProblemText().empty()) << c.what;
        EXPECT_EQ(settings.jpgQuality, 70) << c.what << ": defaults";
        EXPECT_FALSE(settings.Save()) << c.what;
        EXPECT_FALSE(settings.StoreRunningNumber()) << c.what;
        EXPECT_EQ(settings.ini.WriteStrings({{"IMAGE", "INDEX", "9"}, {"NEW", "Key", "v"}}),
                  std::vector<bool>(2, false))
            << c.what;
        EXPECT_EQ(ReadFileBytes(Path()), c.bytes) << c.what << " was changed";
    }
    // An empty file is a settings file with nothing in it yet.
    SystemSettings empty = LoadFrom("");
    EXPECT_EQ(empty.ini.GetProblem(), IniFile::Problem::kNone);
    EXPECT_EQ(empty.jpgQuality, 70);
    EXPECT_FALSE(ReadFileBytes(Path()).empty()) << "the first start fills it";
}

// Only a settings file is ever written: a link to another text (run as
// root, /etc/passwd would gain the settings), a letter, a file of another
// user or one without write bits stays byte for byte, whoever runs, and
// says why. What such a file holds is still read.
TEST_F(SettingsTest, OnlyTheUsersOwnWritableSettingsFileIsWritten) {
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nINDEX=5\n";
    const std::string letter = "[IMAGE]\nINDEX=4\nDear clerk, the pages are in the drawer.\n";
    const std::string settings = "[IMAGE]\nINDEX=3\n";
    const bool root = ::geteuid() == 0;
    const struct {
        std::string what;
        std::string bytes;
        bool link;
        mode_t mode;
        bool otherUser;
        const char* why;
    } cases[] = {
        {"a link to another text", passwd, true, 0644, false, "is not a settings file: line 1"},
        {"a letter", letter, false, 0644, false, "is not a settings file: line 3"},
        {"a read-only file", settings, false, 0444, false, "is read-only"},
        {"a read-only file through a link", settings, true, 0444, false, "is read-only"},
        {"another user's file", settings, false, 0666, true, "belongs to another user"},
    };
    for (const auto& c : cases) {
        if (c.otherUser && !root) continue;  // only root can give a file away
        std::filesystem::remove(Path());
        const std::string target = c.link ? (m_dir / "other.txt").string() : Path();
        WriteFileBytes(target, c.bytes);
        if (c.link) std::filesystem::create_symlink(target, Path());
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        if (c.otherUser) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        }

        SystemSettings loaded;
        ASSERT_TRUE(loaded.ini.EnsureFile(Path())) << c.what;
        loaded.Load();
        EXPECT_NE(loaded.ini.WriteRefusal().find(c.why), std::string::npos)
            << c.what << ": " << loaded.ini.WriteRefusal();
        EXPECT_FALSE(loaded.Save()) << c.what;
        loaded.index = 42;
        EXPECT_FALSE(loaded.StoreRunningNumber()) << c.what;
        EXPECT_EQ(ReadFileBytes(target), c.bytes) << c.what << " was changed";
        EXPECT_EQ(std::filesystem::is_symlink(Path()), c.link) << c.what;
        ::chmod(target.c_str(), 0644);
        std::filesystem::remove(target);
    }
    // The letter's own keys were still read.
    WriteFileBytes(Path(), letter);
    SystemSettings read;
    ASSERT_TRUE(read.ini.EnsureFile(Path()));
    read.Load();
    EXPECT_EQ(read.index, 4);
    // A settings file of the user's own with write bits is written.
    WriteFileBytes(Path(), settings);
    SystemSettings own;
    ASSERT_TRUE(own.ini.EnsureFile(Path()));
    own.Load();
    EXPECT_EQ(own.ini.WriteRefusal(), "");
    EXPECT_TRUE(own.Save());
}

// A byte-order mark, as some editors write it, is read past and kept: the
// first section is found, and no second one is added.
TEST_F(SettingsTest, AByteOrderMarkIsReadPastAndKept) {
    const std::string bom = "\xEF\xBB\xBF";
    SystemSettings settings = LoadFrom(bom + "[FILE]\r\nFOLDPATH=/srv/scans\r\n");
    EXPECT_EQ(settings.folderPath, "/srv/scans");
    settings.index = 9;
    ASSERT_TRUE(settings.Save());
    const std::string saved = ReadFileBytes(Path());
    EXPECT_EQ(saved.rfind(bom + "[FILE]\r\nFOLDPATH=/srv/scans\r\n", 0), 0u) << saved;
    EXPECT_EQ(saved.find("[FILE]"), saved.rfind("[FILE]")) << saved;
    EXPECT_EQ(IniFile(Path()).ReadString("IMAGE", "INDEX"), "9");
}

// A settings file reached through a link is written through to its target:
// the link stays a link.
TEST_F(SettingsTest, ALinkedFileIsWrittenThroughTheLink) {
    std::filesystem::create_directory(m_dir / "real");
    WriteFileBytes(m_dir / "real" / "Sys.ini", "[IMAGE]\nINDEX=1\n");
    std::filesystem::create_symlink(m_dir / "real" / "Sys.ini", m_dir / "Sys.ini");
    SystemSettings settings;
    ASSERT_TRUE(settings.ini.EnsureFile(Path()));
    settings.Load();
    settings.index = 2;
    ASSERT_TRUE(settings.StoreRunningNumber());
    settings.color = ColorMode::kGrey;
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir / "Sys.ini"));
    EXPECT_EQ(IniFile(m_dir / "real" / "Sys.ini").ReadString("IMAGE", "INDEX"), "2");
    EXPECT_EQ(IniFile(m_dir / "real" / "Sys.ini").ReadString("IMAGE", "COLOR"), "1");
}

// Two programs sharing one file: each write reads the file afresh, so
// neither undoes what the other wrote since it loaded.
TEST_F(SettingsTest, TwoWritersOfOneFileKeepEachOthersChanges) {
    SystemSettings first = LoadFrom("");
    SystemSettings second;
    second.ini = IniFile(Path());
    second.Load();
    first.index = 7;
    ASSERT_TRUE(first.StoreRunningNumber());
    second.color = ColorMode::kGrey;
    second.Save();
    IniFile reread(Path());
    EXPECT_EQ(reread.ReadString("IMAGE", "INDEX"), "7");
    EXPECT_EQ(reread.ReadString("IMAGE", "COLOR"), "1");
}

// Values the file may hold but the program must not use as they are.
TEST_F(SettingsTest, APathTooLongToReadWholeOrAnEscapingPrefixIsNeverUsed) {
    const std::string longPath = (m_dir / std::string(300, 'd')).string();
    SystemSettings settings = LoadFrom("[FILE]\nFOLDPATH=" + longPath + "\nPREFIX=../../x\n");
    EXPECT_TRUE(settings.folderPathTooLong);
    EXPECT_TRUE(settings.folderPath.empty());
    EXPECT_FALSE(RefreshOutputFolder(settings));
    EXPECT_EQ(MakeOutputName(settings, 0), "");
    EXPECT_EQ(settings.prefix, "IMG") << "the prefix follows the free-name rules";
    settings.Save();
    EXPECT_NE(ReadFileBytes(Path()).find("FOLDPATH=" + longPath), std::string::npos)
        << "the stored path is kept whole";
    EXPECT_NE(ReadFileBytes(Path()).find("PREFIX=IMG"), std::string::npos);
}

TEST_F(SettingsTest, TheKeyTableListsEveryKeySaveWrites) {
    SystemSettings settings;
    settings.ini = IniFile(Path());
    settings.languageChosen = true;  // written once chosen
    settings.Save();
    std::vector<std::string> written;
    std::string section;
    std::istringstream lines(ReadFileBytes(Path()));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) == 0) section = line.substr(1, line.find(']') - 1);
        if (line.find('=') != std::string::npos)
            written.push_back(section + "/" + line.substr(0, line.find('=')));
    }
    std::vector<std::string> listed;
    for (const SettingKey& key : SettingKeys())
        listed.push_back(std::string(key.section) + "/" + key.key);
    std::sort(written.begin(), written.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(written, listed);
}

// A failed write stops the keys chained to success, while the independent
// keys are still attempted. A file size limit makes exactly the long
// FOLDPATH write fail.
TEST_F(SettingsTest, FirstFailedWriteStopsOnlyTheChainedKeys) {
    SystemSettings settings;
    settings.ini = IniFile(Path());
    settings.folderPath = std::string(8000, 'p');

    bool result = false;
    {
        test::FileSizeLimit limit(4000);
        ASSERT_TRUE(limit.Active());
        result = settings.Save();
    }

    EXPECT_TRUE(result) << "the last key, CHANNELS, could be written";
    IniFile reread(Path());
    EXPECT_EQ(reread.ReadString("FILE", "FOLDPATH"), "");
    for (const char* chained : {"XDPI", "INDEX", "IMG_FORMAT", "CUTPAGETYPE", "SHADOW"}) {
        EXPECT_EQ(reread.ReadString("IMAGE", chained), "") << chained;
    }
    EXPECT_EQ(reread.ReadString("OTHER", "ROTATION"), "");
    EXPECT_EQ(reread.ReadString("FILE", "TypeofImageName"), "1");
    EXPECT_EQ(reread.ReadString("WaterMark", "Size"), "256");
    EXPECT_EQ(reread.ReadString("OTHER", "MERGE"), "FALSE");
    EXPECT_EQ(reread.ReadString("IMAGE", "CHANNELS"), "false");
    EXPECT_EQ(settings.folderPath.size(), 8000u) << "the record stays as it is";
}

TEST_F(SettingsTest, WritesThatCannotReachTheDiskFailAndLeaveNoFile) {
    SystemSettings settings;
    settings.ini = IniFile((m_dir / "missing-folder" / "Sys.ini").string());
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing-folder"));
}

TEST_F(SettingsTest, OverwriteOnlyLeavesMissingKeysAlone) {
    LoadFrom("");
    IniFile ini(Path());
    EXPECT_TRUE(ini.WriteString("NEW", "Key", "1", true));
    EXPECT_EQ(IniFile(Path()).ReadString("NEW", "Key"), "");
    EXPECT_TRUE(ini.WriteString("IMAGE", "xdpi", "300", true));
    EXPECT_EQ(IniFile(Path()).ReadString("IMAGE", "XDPI"), "300");
}

// A write that changes no byte leaves the file alone (same inode, same time
// of change): a start with a complete file costs no write to the disk,
// whether the values were there when the file was read or another program
// wrote the very same values since.
TEST_F(SettingsTest, WritesThatChangeNoByteLeaveTheFileAlone) {
    SystemSettings settings = LoadFrom("");
    const auto identity = [this] {
        struct stat info {};
        EXPECT_EQ(::stat(Path().c_str(), &info), 0);
        return std::make_tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto before = identity();
    EXPECT_TRUE(settings.Load());
    EXPECT_TRUE(settings.Save());
    EXPECT_EQ(identity(), before) << "every key already held its value";

    IniFile other(Path());
    ASSERT_TRUE(other.WriteStrings({{"IMAGE", "INDEX", "5"}, {"IMAGE", "COLOR", "1"}}) ==
                std::vector<bool>(2, true));
    const auto written = identity();
    EXPECT_NE(written, before);
    EXPECT_EQ(settings.ini.WriteStrings({{"IMAGE", "INDEX", "5"}, {"IMAGE", "COLOR", "1"}}),
              std::vector<bool>(2, true));
    EXPECT_EQ(identity(), written) << "the file already held what the stale copy wanted";

    settings.index = 6;
    EXPECT_TRUE(settings.Save());
    EXPECT_NE(identity(), written) << "a changed key is written";
}

TEST_F(SettingsTest, CopiesAreIndependentButShareTheFile) {
    SystemSettings live = LoadFrom("");
    SystemSettings job = live;
    job.index = 99;
    job.color = ColorMode::kBlackWhite;
    EXPECT_EQ(live.index, 0);
    EXPECT_EQ(job.ini.Path(), live.ini.Path());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Two records of one file stand for two runs sharing it.
TEST_F(SettingsTest, RunningNumbersAreClaimedUnderTheLockAndNeverTakenBack) {
    SystemSettings a = LoadFrom("[IMAGE]\nINDEX=5\n");
    SystemSettings b;
    b.ini = IniFile(Path());
    b.Load();
    const auto inFile = [this] { return IniFile(Path()).ReadString("IMAGE", "INDEX"); };

    // Nobody else touched the file: the record's own number is claimed, even
    // one typed lower than the file's.
    a.index = 3;
    const std::optional<RunningNumberClaim> first = ClaimRunningNumber(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 3);
    EXPECT_EQ(inFile(), "4");
    a.index = a.storedIndex = first->after;

    // b still counts from 5, but the file moved on: the higher number wins.
    b.index = 2;
    const std::optional<RunningNumberClaim> second = ClaimRunningNumber(b);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 4);
    EXPECT_EQ(inFile(), "5");

    // a's store and save of its older number leave b's claim in place.
    EXPECT_TRUE(a.StoreRunningNumber());
    EXPECT_EQ(a.index, 5);
    a.index = 4;
    a.storedIndex = 4;
    a.Save();
    EXPECT_EQ(inFile(), "5");
    EXPECT_EQ(a.index, 5);

    // A claim given back restores the number, unless a later claim followed.
    const std::optional<RunningNumberClaim> third = ClaimRunningNumber(a);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->number, 5);
    const std::optional<RunningNumberClaim> fourth = ClaimRunningNumber(b);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->number, 6);
    EXPECT_FALSE(ReturnRunningNumber(a, *third));
    EXPECT_TRUE(ReturnRunningNumber(b, *fourth));
    EXPECT_EQ(inFile(), "6");

    // A settings record in memory only takes no claim.
    SystemSettings detached = a;
    detached.ini = a.ini.DetachedCopy();
    EXPECT_FALSE(ClaimRunningNumber(detached));
    EXPECT_TRUE(std::filesystem::exists(Path() + ".lock"));
}

}  // namespace
}  // namespace velmora
