#include "cli/settings_options.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "output/image_limits.h"
#include "output/naming.h"
#include "output/settings_location.h"

namespace velmora::cli {

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Characters in a UTF-8 text (a byte that starts no sequence counts as one).
size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The file's content, or an empty one when there is no file (a kReadOnly
// command never creates it). False with the reason on `err`.
bool OpenStored(const std::string& configPath, SettingsUse use, const std::string& command,
                std::ostream& err, SystemSettings& stored) {
    namespace fs = std::filesystem;
    const fs::path path = configPath.empty() ? DefaultSettingsPath() : fs::path(configPath);
    std::error_code ec;
    if (use == SettingsUse::kStored) {
        EnsureParentFolders(path.string());
        if (!stored.ini.EnsureFile(path)) {
            err << "velmora-cli " << command << ": cannot create the settings file '"
                << path.string() << "': " << std::strerror(errno) << "\n";
            return false;
        }
    } else {
        stored.ini = IniFile(path);
        stored.ini.Reload();
    }
    if (fs::is_directory(path, ec)) {
        err << "velmora-cli " << command << ": the settings file '" << path.string()
            << "' is a folder\n";
        return false;
    }
    if (stored.ini.GetProblem() != IniFile::Problem::kNone) {
        err << "velmora-cli " << command << ": '" << path.string() << "' "
            << stored.ini.ProblemText() << "\n";
        return false;
    }
    // A file the program may read but never writes (another user's, a
    // read-only one, a link to a text that is no settings file): the run
    // goes on with what it reads, and says why nothing of it is stored.
    if (use == SettingsUse::kStored) {
        if (const std::string why = stored.ini.WriteRefusal(); !why.empty()) {
            err << "velmora-cli " << command << ": the settings file '" << path.string() << "' "
                << why << "\n";
        }
    }
    return true;
}

}  // namespace

std::optional<SettingOverride> ParseOverride(const std::string& text, std::string& error) {
    const size_t slash = text.find('/');
    const size_t equals = text.find('=', slash == std::string::npos ? 0 : slash);
    if (slash == std::string::npos || equals == std::string::npos || slash == 0 ||
        equals == slash + 1) {
        error = "--set takes SECTION/Key=VALUE, not '" + text + "'";
        return std::nullopt;
    }
    SettingOverride setting{text.substr(0, slash), text.substr(slash + 1, equals - slash - 1),
                            text.substr(equals + 1)};
    for (const SettingKey& known : SettingKeys()) {
        if (EqualsNoCase(setting.section, known.section) && EqualsNoCase(setting.key, known.key)) {
            return setting;
        }
    }
    error = "--set " + text + ": " + setting.section + "/" + setting.key +
            " is no key of the settings file (see velmora-cli --help)";
    return std::nullopt;
}

std::optional<CommonOptions> TakeCommonOptions(const CArguments& arguments,
                                               const std::string& command, std::ostream& err) {
    CommonOptions options;
    options.configPath = arguments.Value("--config").value_or("");
    for (const std::string& text : arguments.Values("--set")) {
        std::string error;
        const std::optional<SettingOverride> setting = ParseOverride(text, error);
        if (!setting) {
            err << "velmora-cli " << command << ": " << error << "\n";
            return std::nullopt;
        }
        options.overrides.push_back(*setting);
    }
    return options;
}

std::optional<CommandSettings> LoadCommandSettings(const CommonOptions& options, SettingsUse use,
                                                   const std::string& command, std::ostream& err,
                                                   int& status) {
    status = 1;
    CommandSettings settings;
    if (!OpenStored(options.configPath, use, command, err, settings.stored)) return std::nullopt;
    // A stored file gets its missing keys and normalised values now, as at
    // the program's start; a read-only run reads the file through a copy in
    // memory, so that nothing of it is written.
    IniFile copy = settings.stored.ini.DetachedCopy();
    if (use == SettingsUse::kStored) {
        settings.stored.Load();
        copy = settings.stored.ini.DetachedCopy();
    } else {
        settings.stored.ini = copy;
        settings.stored.Load();
    }

    // The overrides go into a copy of the file in memory, so that they pass
    // the same read rules and normalisations as stored values.
    for (const SettingOverride& o : options.overrides)
        copy.WriteString(o.section, o.key, o.value, false);
    settings.run.ini = copy;
    settings.run.Load();
    // What the read rules made of each override is in the copy now: a value
    // they replaced is refused rather than silently changed.
    for (const SettingOverride& o : options.overrides) {
        const std::string read = settings.run.ini.ReadString(o.section, o.key);
        if (read == o.value) continue;
        err << "velmora-cli " << command << ": --set " << o.section << "/" << o.key << "="
            << o.value << ": ";
        if (CharacterCount(o.value) > IniFile::kMaxValueChars) {
            err << "the value is longer than the " << IniFile::kMaxValueChars
                << " characters a setting may have\n";
        } else {
            err << "not a value this key takes (it reads as '" << read << "')\n";
        }
        status = 2;
        return std::nullopt;
    }
    // Copies of the run's settings (jobs, documents) name the real file. The
    // run counts from its own number (an override's) as long as no other run
    // raised the file's.
    if (use == SettingsUse::kStored) {
        settings.run.ini = settings.stored.ini;
        settings.run.storedIndex = settings.stored.storedIndex;
    }
    SetImagePixelLimit(settings.run.maxPixels);
    status = 0;
    return settings;
}

bool PrepareOutputFolder(SystemSettings& run, const std::string& command, std::ostream& err) {
    if (run.folderPathTooLong) {
        err << "velmora-cli " << command << ": FILE/FOLDPATH is longer than the "
            << IniFile::kMaxValueChars
            << " characters a setting may have; it is not used, so that nothing goes to "
               "another folder\n";
        return false;
    }
    run.currentFolder.clear();
    if (RefreshOutputFolder(run)) return true;
    // The reason, from the same request made once more.
    const std::string folder = run.currentFolder.empty() ? run.folderPath : run.currentFolder;
    std::error_code error;
    if (run.dateFolder && std::filesystem::is_symlink(folder, error)) {
        err << "velmora-cli " << command << ": the day folder '" << folder
            << "' is a symbolic link; pages go only into a real folder under FILE/FOLDPATH\n";
        return false;
    }
    std::filesystem::create_directories(folder, error);
    err << "velmora-cli " << command << ": cannot create the output folder '" << folder << "'"
        << (error ? ": " + error.message() : std::string()) << "\n";
    return false;
}

}  // namespace velmora::cli
