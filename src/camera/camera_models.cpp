/*
 * Knows the station's camera models by vendor and product id. SelectCameraPair picks the camera
 * pair from the profile's device table. DefaultsForModel and ApplyModelDefaults fill sizes and dpi
 * from a fixed per-model table, ModelIndex maps a model to the settings page's index, and
 * BuildResolutionList merges native sizes with per-model extras. Every id comparison goes through
 * Is, which upper-cases the given ids, so stored ids match in any letter case.
 */
#include "camera/camera_models.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool Is(const std::string& vid, const std::string& pid, const char* wantVid,
        std::initializer_list<const char*> wantPids) {
    if (Upper(vid) != wantVid) return false;
    const std::string p = Upper(pid);
    return std::any_of(wantPids.begin(), wantPids.end(),
                       [&](const char* want) { return p == want; });
}

}  // namespace

std::optional<CameraIdentity> SelectCameraPair(const std::vector<std::string>& deviceTable,
                                               const DeviceCounter& countDevices) {
    for (const std::string& entry : deviceTable) {
        // An entry packs four 4-character ids in the order document VID, document PID, portrait
        // VID, portrait PID. For example, "AAAABBBBCCCCDDDD" gives docVid AAAA and porPid DDDD.
        if (entry.size() != 16) continue;
        CameraIdentity identity{entry.substr(0, 4), entry.substr(4, 4), entry.substr(8, 4),
                                entry.substr(12, 4)};
        // Only the document camera needs to be present, and the counter takes the PID before the
        // VID.
        if (countDevices(identity.docPid, identity.docVid) > 0) return identity;
    }
    return std::nullopt;
}

std::optional<ModelDefaults> DefaultsForModel(const std::string& vid, const std::string& pid) {
    // Rows are tried in order, and each pid appears in only one row.
    if (Is(vid, pid, "3C4D", {"1A2B", "A1F4", "2B1A", "1B2C"}))
        return ModelDefaults{2592, 1944, 215};
    if (Is(vid, pid, "3C4D", {"A3E8", "53E8"})) return ModelDefaults{3742, 2806, 310};
    if (Is(vid, pid, "1772", {"1012"})) return ModelDefaults{3840, 2748, 310};
    if (Is(vid, pid, "3C4D", {"A320"})) return ModelDefaults{3264, 2448, 270};
    if (Is(vid, pid, "3C4D", {"A4B0"})) return ModelDefaults{4000, 3000, 330};
    return std::nullopt;
}

bool ApplyModelDefaults(SystemSettings& settings) {
    // If either portrait dimension is negative, both are reset, even when the other one was
    // stored.
    if (settings.porCamWidth < 0 || settings.porCamHeight < 0) {
        settings.porCamWidth = 640;
        settings.porCamHeight = 480;
    }
    // When both document dimensions are stored, the table and the dpi are left alone, so a stored
    // size works even for a model outside the table.
    if (settings.docCamWidth >= 0 && settings.docCamHeight >= 0) return true;
    std::optional<ModelDefaults> defaults = DefaultsForModel(settings.docVid, settings.docPid);
    if (!defaults) return false;
    settings.docCamWidth = defaults->width;
    settings.docCamHeight = defaults->height;
    settings.xDpi = defaults->dpi;
    settings.yDpi = defaults->dpi;
    return true;
}

int ModelIndex(const std::string& vid, const std::string& pid) {
    // A1F4 shares defaults with the first group in DefaultsForModel but has its own index here.
    if (Is(vid, pid, "3C4D", {"1A2B", "2B1A", "1B2C"})) return 0;
    if (Is(vid, pid, "3C4D", {"A1F4"})) return 1;
    if (Is(vid, pid, "3C4D", {"A320"})) return 2;
    if (Is(vid, pid, "3C4D", {"A3E8", "53E8"})) return 3;
    if (Is(vid, pid, "3C4D", {"A4B0"})) return 4;
    if (Is(vid, pid, "1772", {"1012"})) return 5;
    // Unknown models share index 0 with the first group.
    return 0;
}

std::vector<ResolutionEntry> BuildResolutionList(const std::string& vid, const std::string& pid,
                                                 const std::vector<cv::Size>& capabilities) {
    std::vector<ResolutionEntry> list;
    for (size_t i = 0; i < capabilities.size(); ++i) {
        const cv::Size& size = capabilities[i];
        // A size listed more than once keeps the index of its first occurrence. For example,
        // capabilities 1920x1080, 640x480, 1920x1080 give two rows, with indices 0 and 1.
        bool seen = std::any_of(list.begin(), list.end(), [&](const ResolutionEntry& entry) {
            return entry.width == size.width && entry.height == size.height;
        });
        if (!seen) list.push_back({size.width, size.height, static_cast<int>(i)});
    }
    // Extras are added only when the camera reported something, so an empty list still means the
    // camera has no capabilities.
    if (list.empty()) return list;
    // Extras carry index -1 and are not checked against the native rows, so an extra can repeat a
    // native size.
    if (Is(vid, pid, "3C4D", {"A3E8", "53E8", "A4B0"})) list.push_back({3742, 2806, -1});
    if (Is(vid, pid, "3C4D", {"A4B0"})) list.push_back({4000, 3000, -1});
    if (Is(vid, pid, "3C4D", {"53E8"})) list.push_back({3264, 2448, -1});
    return list;
}

}  // namespace velmora
