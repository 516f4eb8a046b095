#pragma once

#include <array>
#include <string>

#include "base/message_sink.h"
#include "output/system_settings.h"

namespace velmora {

class PrintModule;

// The state of the merge window without its widgets: two image slots, which
// slot the next image replaces, which comes first, the direction, the
// thumbnail box size and the window's own settings copy.
class CMergeSession {
public:
    struct BoxSize {
        int width = 0;
        int height = 0;
        bool operator==(const BoxSize&) const = default;
    };

    enum class Outcome { kNeedTwoImages, kFailed, kMerged };

    CMergeSession(const SystemSettings& settings, std::string basePath);

    // Puts the image into the first free slot (slot 0 first) or, with both
    // slots full, into the one holding the older image. The very first image
    // fixes the thumbnail box: 420 x 315 when it is wider than high, else
    // 315 x 420.
    void AddImage(const std::string& path);

    // "删除文件" on a slot: empties it; the file stays on disk.
    void ClearSlot(int slot);

    // "交换位置" and the direction button.
    void Swap() { m_slot0First = !m_slot0First; }
    void ToggleDirection() { m_oneAboveOther = !m_oneAboveOther; }
    // The caption of the direction button: the direction it switches to.
    std::string DirectionButtonText() const;

    // A colour change on the main window refreshes the copy.
    void UpdateSettings(const SystemSettings& settings) { m_settings = settings; }

    // "确定": merges the two images (gap 0) under the base path. The sources
    // are deleted only when the merged file was written and OTHER/SRC of the
    // copy is false. "需要两张图像才能合并" when a slot is empty.
    Outcome Confirm(const MessageSink& showMessage);

    // "打印": merges in colour at quality 80 with a 10-pixel gap into a
    // temporary file, prints it with the module and deletes it. The session's
    // own settings copy is left as it was.
    Outcome Print(PrintModule& module, const MessageSink& showMessage);

    const std::string& Slot(int slot) const { return m_slots[static_cast<size_t>(slot)]; }
    int NextSlotToReplace() const { return m_nextSlot; }
    bool Slot0First() const { return m_slot0First; }
    bool OneAboveOther() const { return m_oneAboveOther; }
    BoxSize ThumbnailBox() const { return m_box; }
    const SystemSettings& Settings() const { return m_settings; }
    const std::string& BasePath() const { return m_basePath; }
    void SetBasePath(std::string basePath) { m_basePath = std::move(basePath); }
    // The last merged file ("" when none was written).
    const std::string& MergedPath() const { return m_mergedPath; }
    // Why the last merge failed.
    const std::string& Failure() const { return m_failure; }

    const std::string& FirstFile() const { return Slot(m_slot0First ? 0 : 1); }
    const std::string& SecondFile() const { return Slot(m_slot0First ? 1 : 0); }

private:
    bool BothFull(const MessageSink& showMessage) const;

    SystemSettings m_settings;
    std::string m_basePath;
    std::array<std::string, 2> m_slots;
    int m_nextSlot = 0;
    bool m_slot0First = true;     // swap flag 1: slot 0 at the top or on the left
    bool m_oneAboveOther = true;  // direction 1
    bool m_haveBox = false;
    BoxSize m_box{315, 420};
    std::string m_mergedPath;
    std::string m_failure;
};

}  // namespace velmora
