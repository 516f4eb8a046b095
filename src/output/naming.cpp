#include "output/naming.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

std::string FormatDate(const std::tm& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buffer;
}

std::string FormatTimeOfDay(const std::tm& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The folder captures go to: the one worked out at start-up, or, for a record
// that never went through RefreshOutputFolder, the one it would work out.
std::string CurrentFolderOf(const SystemSettings& settings, const std::tm& now) {
    if (!settings.currentFolder.empty()) return settings.currentFolder;
    if (settings.folderPath.empty() || settings.folderPathTooLong) return "";
    return settings.dateFolder ? settings.folderPath + "/" + FormatDate(now) : settings.folderPath;
}

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directory(path, ec);
    return IsFolder(path);
}

bool MakeFolderTree(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return IsFolder(path);
}

// The pictures folder of the desktop user: $XDG_PICTURES_DIR, else the entry
// in user-dirs.dirs, else ~/Pictures. Empty when there is no home folder.
std::string PicturesFolder() {
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configHome =
        config != nullptr && *config != '\0' ? config : std::string(home) + "/.config";
    std::ifstream dirs(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(dirs, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty()) return value;
    }
    return std::string(home) + "/Pictures";
}

}  // namespace

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string MakeOutputName(const SystemSettings& settings, int kind, const FreeNamePrompt& prompt) {
    return MakeOutputName(settings, kind, LocalNow(), prompt);
}

std::string MakeOutputName(const SystemSettings& settings, int /*kind*/, const std::tm& now,
                           const FreeNamePrompt& prompt) {
    const std::string folder = CurrentFolderOf(settings, now);
    if (folder.empty()) return "";
    std::string result;
    switch (settings.typeOfImageName) {
        case NamingMode::kPrefix: {
            // The prefix is a file name part like a free name: one that could
            // leave the folder ("../x") names nothing.
            if (!ValidateFreeFileName(settings.prefix).empty()) return "";
            char number[32];
            std::snprintf(number, sizeof number, "%05d", settings.index);
            result = folder + "/" + settings.prefix + number;
            break;
        }
        case NamingMode::kTime:
            result = folder + "/" + FormatDate(now) + FormatTimeOfDay(now);
            break;
        default: {
            if (!prompt) return "";
            const std::optional<std::string> name = prompt();
            // The prompt validates as the operator types; a name that still
            // could leave the folder is treated as no name at all.
            if (!name || !ValidateFreeFileName(*name).empty()) return "";
            result = folder + "/" + *name;
            break;
        }
    }
    if (!IsFolder(folder)) EnsureParentFolders(result);
    return result;
}

std::string MakeTempName(const SystemSettings& settings) {
    return MakeTempName(settings, LocalNow());
}

std::string MakeTempName(const SystemSettings& settings, const std::tm& now) {
    // Two captures within one second share this name; the page writers never
    // replace a file, so the second page takes the next free name.
    const std::string folder = CurrentFolderOf(settings, now);
    if (folder.empty()) return "";
    const std::string result = folder + "/Tmp" + FormatDate(now) + FormatTimeOfDay(now);
    if (!IsFolder(folder)) EnsureParentFolders(result);
    return result;
}

bool RefreshOutputFolder(SystemSettings& settings) {
    return RefreshOutputFolder(settings, LocalNow());
}

bool RefreshOutputFolder(SystemSettings& settings, const std::tm& today) {
    if (settings.folderPath.empty() || settings.folderPathTooLong) {
        settings.currentFolder.clear();
        return false;
    }
    settings.currentFolder =
        settings.dateFolder ? settings.folderPath + "/" + FormatDate(today) : settings.folderPath;
    // The root may be several levels deep on a fresh machine; the day folder
    // is always one level below it.
    if (!IsFolder(settings.folderPath) && !MakeFolderTree(settings.folderPath)) return false;
    // A day folder is made here, one level below the root; one that is a
    // link would send the pages anywhere outside FOLDPATH.
    std::error_code ec;
    if (settings.dateFolder && fs::is_symlink(settings.currentFolder, ec)) return false;
    return IsFolder(settings.currentFolder) || MakeFolder(settings.currentFolder);
}

std::string DefaultImageFolderPath() {
    const std::string pictures = PicturesFolder();
    return pictures.empty() ? std::string("Velmora") : pictures + "/Velmora";
}

std::string DefaultImageFolder() {
    const std::string pictures = PicturesFolder();
    if (!pictures.empty() && MakeFolderTree(pictures + "/Velmora")) return pictures + "/Velmora";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        const std::string fallback = std::string(home) + "/Velmora";
        if (MakeFolderTree(fallback)) return fallback;
    }
    // Nothing could be created: keep the conventional place so the operator
    // sees where the program wanted to write; the first save will fail.
    return pictures.empty() ? std::string("Velmora") : pictures + "/Velmora";
}

bool EnsureParentFolders(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string parent = path.substr(0, slash);
    return IsFolder(parent) || MakeFolderTree(parent);
}

std::optional<std::vector<std::string>> ParsePrefixList(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        const std::string piece = text.substr(start, bar == std::string::npos ? bar : bar - start);
        // Every prefix becomes part of a file name, so it follows the rules
        // of a free name.
        if (!ValidateFreeFileName(piece).empty()) return std::nullopt;
        pieces.push_back(piece);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return pieces;
}

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsWellFormedUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string ValidateFreeFileName(const std::string& name) {
    static const std::string kForbidden = "\\/:*?<>|";
    bool bad = name == "." || name == "..";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (kForbidden.find(c) != std::string::npos || byte < 0x20 || byte == 0x7F) bad = true;
    }
    if (bad) return "文件名中不能包含下列任何字符:\n/ \\ : * ? < > |";
    if (name.empty()) return "文件名不能为空！";
    // The sweep of abandoned temporary files looks for this form; a page
    // under such a name could be taken for one.
    if (TakesTempFileName(name)) return "文件名不能以 .velmora- 开头！";
    // File names are UTF-8 everywhere the pages go (a GBK name would be
    // raw bytes to every other program).
    if (!IsWellFormedUtf8(name)) return "文件名不是有效的 UTF-8 文本！";
    return "";
}

std::string ValidatePrefixList(const std::string& text) {
    return ParsePrefixList(text) ? "" : "文件名前缀格式不正确！";
}

}  // namespace velmora
