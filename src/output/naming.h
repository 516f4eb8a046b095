#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/system_settings.h"

namespace velmora {

// Asks the operator for a free file name (naming scheme 2). Returns the name,
// or nullopt when the operator cancelled. The desktop window shows its
// dialog; the command line takes the name from its arguments.
using FreeNamePrompt = std::function<std::optional<std::string>()>;

// Base path (folder + "/" + name, no extension) for the next capture under
// the settings' naming scheme, or "" when the free-name prompt was cancelled
// or gave no usable name, or the prefix is no usable file name part. Creates
// the current folder when it is missing.
std::string MakeOutputName(const SystemSettings& settings, int kind,
                           const FreeNamePrompt& prompt = {});
// The same at a given local time (for tests and for callers that stamp
// several names with one time).
std::string MakeOutputName(const SystemSettings& settings, int kind, const std::tm& now,
                           const FreeNamePrompt& prompt = {});

// Base path of an intermediate page file: current folder + "/Tmp" + date and
// time of day (the page writers make a taken name "-1", "-2", ...).
std::string MakeTempName(const SystemSettings& settings);
std::string MakeTempName(const SystemSettings& settings, const std::tm& now);

// Recomputes settings.currentFolder (root, plus "/yyyymmdd" with the date
// folder on) and creates the root and current folder. True when both exist;
// false also when the day folder is a symbolic link (it could lead anywhere).
bool RefreshOutputFolder(SystemSettings& settings);
bool RefreshOutputFolder(SystemSettings& settings, const std::tm& today);

// $XDG_PICTURES_DIR/Velmora (usually ~/Pictures/Velmora), then ~/Velmora,
// created when missing.
std::string DefaultImageFolder();
// The same place without creating anything: loading the settings must not
// make a folder that the run may never use.
std::string DefaultImageFolderPath();

// Creates every missing folder of the path's parent. Never changes the
// process's working folder.
bool EnsureParentFolders(const std::string& path);

// Splits a "|"-separated prefix list; nullopt when any piece is empty or is
// no usable file name part (see ValidateFreeFileName).
std::optional<std::vector<std::string>> ParsePrefixList(const std::string& text);

// Validation of the free file name prompt: "" when the name is acceptable,
// otherwise the message to show (the field is then cleared when the name
// held a forbidden character).
std::string ValidateFreeFileName(const std::string& name);

// Validation of the prefix list editor: "" when acceptable, else the message.
std::string ValidatePrefixList(const std::string& text);

// The current local time, broken down.
std::tm LocalNow();

}  // namespace velmora
