/*
 * Turns a ShootLabels value into its two Chinese label texts, the picture count and the status
 * line, each formatted into a 64-byte stack buffer. The switch handles every ShootStatus, so the
 * trailing empty string is reached only for a value outside the enum.
 */
#include "batch/shoot_labels.h"

#include <cstdio>

namespace velmora {

std::string ShootLabels::CountText() const {
    char text[64];
    std::snprintf(text, sizeof text, "当前已经拍摄%d张图像", shotCount);
    return text;
}

std::string ShootLabels::StatusText() const {
    switch (status) {
        case ShootStatus::kClickStart:
            return "请单击开始连拍";
        case ShootStatus::kNextShotIn: {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f秒后拍摄下一张图像", seconds);
            return text;
        }
        case ShootStatus::kDetecting:
            return "检测文档图像";
        case ShootStatus::kNoVideo:
            return "获取视频数据失败";
        case ShootStatus::kNewDocument:
            return "检测到新文档，采集图像";
        case ShootStatus::kNoDocument:
            return "视频中没有文档";
        case ShootStatus::kOldDocument:
            return "视频中有旧文档，请更换拍摄文件";
    }
    return {};
}

}  // namespace velmora
