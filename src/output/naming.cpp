#include "output/naming.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

std::string ValidateFreeFileName(const std::string& name) {
    static const std::string kForbidden = "\\/:*?<>|";
    bool bad = name == "." || name == "..";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (kForbidden.find(c) != std::string::npos || byte < 0x20 || byte == 0x7F) bad = true;
    }
    if (bad) return "文件名中不能包含下列任何字符:\n/ \\ : * ? < > |";
    if (name.empty()) return "文件名不能为空！";
    return "";
}

std::string ValidatePrefixList(const std::string& text) {
    return ParsePrefixList(text) ? "" : "文件名前缀格式不正确！";
}

}  // namespace velmora
