/*
 * Checks how output names and folders are made. MakeOutputName builds root, optional day folder
 * and a name by prefix and counter, by the second or by a prompted free name, creating the day
 * folder as it goes. An empty string means no name. Validators for free names and prefix lists
 * return a message, empty when valid. RefreshOutputFolder, EnsureParentFolders and
 * DefaultImageFolder create the folders they name. The fixture puts the root under a name with a
 * space and non-ASCII characters, turns day folders on and fixes the time so every name is
 * predictable.
 */
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "output/naming.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::tm At(int year, int month, int day, int hour, int minute, int second) {
    // Value-initialised, so the fields not set, such as tm_isdst, are zero; tm_year counts from
    // 1900 and tm_mon from 0.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

class NamingTest : public ::testing::Test {
protected:
    NamingTest() {
        m_settings.folderPath = (m_dir / "输出 文件夹").string();
        m_settings.dateFolder = true;
    }
    TempDir m_dir;
    SystemSettings m_settings;
    const std::tm m_when = At(2024, 3, 5, 7, 8, 9);
};

TEST_F(NamingTest, FixedPrefixSchemeCountsWithAtLeastFiveDigits) {
    m_settings.typeOfImageName = NamingMode::kPrefix;
    m_settings.prefix = "IMG";
    m_settings.index = 12;
    // 12 is padded to five digits, "00012", and 123456 keeps all six digits, with no cut to five.
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when), m_settings.folderPath + "/20240305/IMG00012");
    m_settings.index = 123456;
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when), m_settings.folderPath + "/20240305/IMG123456");
    EXPECT_TRUE(fs::is_directory(m_settings.folderPath + "/20240305"))
        << "the missing day folder is created at naming time";
}

TEST_F(NamingTest, TimeSchemeNamesByTheSecond) {
    m_settings.typeOfImageName = NamingMode::kTime;
    m_settings.dateFolder = false;
    // Day folders are off here, so the stamp of year, month, day, hour, minute and second sits
    // directly in the root.
    const std::string first = MakeOutputName(m_settings, 0, m_when);
    EXPECT_EQ(first, m_settings.folderPath + "/20240305070809");
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when), first);
    // The same second gives the same name; the page writers, which never
    // replace a file, make the second page's name free.
    EXPECT_EQ(MakeTempName(m_settings, m_when), m_settings.folderPath + "/Tmp20240305070809");
    EXPECT_EQ(MakeTempName(m_settings, m_when), m_settings.folderPath + "/Tmp20240305070809");
}

TEST_F(NamingTest, FreeNameSchemeUsesThePromptAndRefusesEscapes) {
    m_settings.typeOfImageName = NamingMode::kFreeName;
    // The lambda returns a prompt that always answers with the given name; std::nullopt stands for
    // a cancelled prompt, and an empty {} prompt also names nothing.
    auto answer = [](std::optional<std::string> name) {
        return FreeNamePrompt([name] { return name; });
    };
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when, answer("发票 001")),
              m_settings.folderPath + "/20240305/发票 001");
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when, answer(std::nullopt)), "");
    EXPECT_EQ(MakeOutputName(m_settings, 0, m_when, {}), "");
    // Separators, a colon, the two dot names, an empty name and a control character each make the
    // whole name empty.
    for (const char* bad : {"a/b", "..", ".", "a\\b", "x:y", "", "tab\there"}) {
        EXPECT_EQ(MakeOutputName(m_settings, 0, m_when, answer(std::string(bad))), "") << bad;
    }
}

// A prefix becomes part of a file name, so it follows the free-name rules:
// one that would leave the output folder names nothing.
TEST_F(NamingTest, APrefixThatCouldLeaveTheFolderNamesNothing) {
    m_settings.typeOfImageName = NamingMode::kPrefix;
    // "../../x" taken from the day folder would climb two levels, out of the day folder and the
    // root, into m_dir, and create m_dir/x; the check at the end proves no such file or folder was
    // made.
    for (const char* bad : {"../../x", "a/b", "..", "x:y"}) {
        m_settings.prefix = bad;
        EXPECT_EQ(MakeOutputName(m_settings, 0, m_when), "") << bad;
        EXPECT_FALSE(ParsePrefixList(std::string("IMG|") + bad)) << bad;
    }
    EXPECT_FALSE(fs::exists(m_dir.Path() / "x"));
}

// An empty message means the name is accepted. "..name" passes because only the exact dot names
// are refused, and the reserved start applies only with its leading dot.
TEST(FreeFileNameValidation, MessagesOfThePrompt) {
    const std::string forbidden = "文件名中不能包含下列任何字符:\n/ \\ : * ? < > |";
    struct Case {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"a/b", forbidden},
        {"a\\b", forbidden},
        {"a:b", forbidden},
        {"a*b", forbidden},
        {"a?b", forbidden},
        {"a<b", forbidden},
        {"a>b", forbidden},
        {"a|b", forbidden},
        {"..", forbidden},
        {".", forbidden},
        {"", "文件名不能为空！"},
        {"..name", ""},
        {"合同 2024", ""},
        // The form of the program's temporary files, which their sweep removes.
        {".velmora-99999-contract", "文件名不能以 .velmora- 开头！"},
        {".velmora-4242-invoice", "文件名不能以 .velmora- 开头！"},
        {"velmora-4242-invoice", ""},
        // GBK bytes ("扫描"): a name must be UTF-8.
        {"\xc9\xa8\xc3\xe8", "文件名不是有效的 UTF-8 文本！"},
        {"\xed\xa0\x80", "文件名不是有效的 UTF-8 文本！"},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(ValidateFreeFileName(c.name), c.message) << c.name;
}

// Splitting is on "|". An empty piece anywhere, at either end or between two bars, fails the whole
// list, and a single name without a bar is a valid one-piece list.
TEST(PrefixList, EveryPieceMustBeNonEmpty) {
    const auto parsed = ParsePrefixList("IMG|TXT|JPG");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (std::vector<std::string>{"IMG", "TXT", "JPG"}));
    EXPECT_TRUE(ParsePrefixList("单个"));
    for (const char* bad : {"", "IMG|", "|IMG", "IMG||TXT", "A|B|", "|"}) {
        EXPECT_FALSE(ParsePrefixList(bad)) << bad;
        EXPECT_EQ(ValidatePrefixList(bad), "文件名前缀格式不正确！");
    }
}

// currentFolder is where the result goes: the root plus the day folder, or the root alone once day
// folders are off.
TEST_F(NamingTest, RefreshOutputFolderCreatesRootAndDayFolder) {
    m_settings.folderPath = (m_dir / "deep" / "root 根").string();
    EXPECT_TRUE(RefreshOutputFolder(m_settings, m_when));
    EXPECT_EQ(m_settings.currentFolder, m_settings.folderPath + "/20240305");
    EXPECT_TRUE(fs::is_directory(m_settings.currentFolder));

    m_settings.dateFolder = false;
    EXPECT_TRUE(RefreshOutputFolder(m_settings, m_when));
    EXPECT_EQ(m_settings.currentFolder, m_settings.folderPath);

    // A root below a plain file cannot exist.
    test::WriteFileBytes(m_dir / "file", "x");
    m_settings.folderPath = (m_dir / "file" / "sub").string();
    EXPECT_FALSE(RefreshOutputFolder(m_settings, m_when));

    // A day folder that is a link would lead the pages out of the root.
    fs::create_directories(m_dir / "elsewhere");
    m_settings.folderPath = (m_dir / "linked").string();
    m_settings.dateFolder = true;
    fs::create_directories(m_settings.folderPath);
    fs::create_directory_symlink(m_dir / "elsewhere", m_settings.folderPath + "/20240305");
    // The link points to an existing folder outside the root and is still refused, so
    // RefreshOutputFolder fails instead of following it.
    EXPECT_FALSE(RefreshOutputFolder(m_settings, m_when));
}

TEST_F(NamingTest, EnsureParentFoldersLeavesTheWorkingFolderAlone) {
    const fs::path before = fs::current_path();
    // Only the folders before the last component are created; "file" itself is not.
    EXPECT_TRUE(EnsureParentFolders((m_dir / "a" / "b c" / "名").string() + "/file"));
    EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b c" / "名"));
    EXPECT_EQ(fs::current_path(), before);
    // A path with no folder part needs nothing created and counts as success.
    EXPECT_TRUE(EnsureParentFolders("no-folder-part"));
}

TEST(DefaultImageFolder, IsVelmoraInThePicturesFolder) {
    TempDir dir;
    // The last argument 1 overwrites any value already set; unsetenv runs even when the checks
    // fail, because EXPECT failures do not stop the test.
    setenv("XDG_PICTURES_DIR", (dir / "Bilder").c_str(), 1);
    EXPECT_EQ(DefaultImageFolder(), (dir / "Bilder" / "Velmora").string());
    EXPECT_TRUE(fs::is_directory(dir / "Bilder" / "Velmora"));
    unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace velmora
