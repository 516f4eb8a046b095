#pragma once

#include <string>

namespace velmora {

// What the status label of continuous shooting says.
enum class ShootStatus {
    kClickStart,   // "请单击开始连拍": idle or paused
    kNextShotIn,   // "%.1f秒后拍摄下一张图像": timed mode, with the seconds left
    kDetecting,    // "检测文档图像": smart mode started
    kNoVideo,      // "获取视频数据失败": the camera has no video object
    kNewDocument,  // "检测到新文档，采集图像"
    kNoDocument,   // "视频中没有文档"
    kOldDocument,  // "视频中有旧文档，请更换拍摄文件"
};

// The two labels of continuous shooting as one value, so the worker hands
// the window a copy and the window never reads a text while it is written.
// A front end with translations formats from the fields; the texts are the
// station's own Chinese ones.
struct ShootLabels {
    int shotCount = 0;  // pictures requested since the dialog opened
    ShootStatus status = ShootStatus::kClickStart;
    double seconds = 0;  // kNextShotIn only: time to the next picture

    std::string CountText() const;  // "当前已经拍摄%d张图像"
    std::string StatusText() const;
};

}  // namespace velmora
