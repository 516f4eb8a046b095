#include "output/merge_session.h"

#include <filesystem>
#include <system_error>

#include "base/temp_file.h"
#include "output/image_file.h"
#include "output/image_probe.h"
#include "output/merge.h"
#include "output/print_job.h"

namespace velmora {

CMergeSession::CMergeSession(const SystemSettings& settings, std::string basePath)
    : m_settings(settings), m_basePath(std::move(basePath)) {}

void CMergeSession::AddImage(const std::string& path) {
    if (!m_haveBox) {
        m_haveBox = true;
        const cv::Mat image = ReadImageFile(path, ImageReadMode::kUnchanged);
        m_box = image.cols > image.rows ? BoxSize{420, 315} : BoxSize{315, 420};
    }
    int slot = m_nextSlot;
    if (m_slots[0].empty()) {
        slot = 0;
    } else if (m_slots[1].empty()) {
        slot = 1;
    }
    m_slots[static_cast<size_t>(slot)] = path;
    m_nextSlot = 1 - slot;
}

void CMergeSession::ClearSlot(int slot) {
    if (slot == 0 || slot == 1) m_slots[static_cast<size_t>(slot)].clear();
}

std::string CMergeSession::DirectionButtonText() const {
    return m_oneAboveOther ? "左右合并" : "上下合并";
}

bool CMergeSession::BothFull(const MessageSink& showMessage) const {
    if (!m_slots[0].empty() && !m_slots[1].empty()) return true;
    ShowMessage(showMessage, "需要两张图像才能合并");
    return false;
}

CMergeSession::Outcome CMergeSession::Confirm(const MessageSink& showMessage) {
    if (!BothFull(showMessage)) return Outcome::kNeedTwoImages;
    // The base path is a generated name: the merged image never replaces a
    // file that already has it.
    m_mergedPath = MergeImages(m_settings, FirstFile(), SecondFile(), m_basePath, m_settings.color,
                               0, m_oneAboveOther, NameClash::kNextFreeName, &m_failure);
    if (m_mergedPath.empty()) return Outcome::kFailed;
    // Read back from the disk before anything may delete the sources.
    const ImageFileInfo merged = ProbeImageFile(m_mergedPath);
    if (merged.problem != ImageFileProblem::kNone || merged.width <= 0) {
        m_failure = m_mergedPath + " " + DescribeImageProblem(merged);
        m_mergedPath.clear();
        return Outcome::kFailed;
    }
    if (!m_settings.keepSource) {
        for (const std::string& source : m_slots) {
            // Never the merged file itself, should a source carry its name.
            if (source == m_mergedPath) continue;
            std::error_code error;
            std::filesystem::remove(source, error);
        }
    }
    return Outcome::kMerged;
}

CMergeSession::Outcome CMergeSession::Print(PrintModule& module, const MessageSink& showMessage) {
    if (!BothFull(showMessage)) return Outcome::kNeedTwoImages;
    SystemSettings printSettings = m_settings;
    printSettings.color = ColorMode::kColor;
    printSettings.jpgQuality = 80;
    printSettings.currentCamera = 0;  // PRINT/TYPE alone decides the scaling here
    // "PTmp.bmp" + ".jpg" under a unique name in the temporary folder, never
    // in a working folder other programs share.
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    TempFile temp(folder.empty() ? "/tmp" : folder, "PTmp.bmp.jpg");
    if (temp.Path().empty()) return Outcome::kFailed;
    const std::string base = temp.Path().substr(0, temp.Path().size() - 4);
    const std::string merged =
        MergeImages(printSettings, FirstFile(), SecondFile(), base, ColorMode::kColor, 10,
                    m_oneAboveOther, NameClash::kReplace, &m_failure);
    if (merged.empty()) return Outcome::kFailed;
    module.SetSettings(printSettings);
    // The queue names the job after the pair's name, not the hidden file.
    const std::string title = std::filesystem::path(m_basePath).filename().string();
    return module.PrintImageFile(merged, title) ? Outcome::kMerged : Outcome::kFailed;
}

}  // namespace velmora
