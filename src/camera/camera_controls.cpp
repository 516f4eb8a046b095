// Exposure and focus of a bound camera.
#include "camera/capture_device.h"

#include <algorithm>

namespace velmora {

namespace {
constexpr int kNoCamera = -1;
constexpr int kControlFailed = -2;
}  // namespace

// The value grid of a control: the minimum plus whole steps.
int AlignToStep(int value, const PropertyRange& range) {
    const int step = std::max(1, range.step);
    return range.minimum + step * ((value - range.minimum) / step);
}

int CCaptureDevice::GetPropertyRange(CameraProperty property, PropertyRange& range) {
    if (!m_backend) return kNoCamera;
    std::optional<PropertyRange> found = m_backend->QueryProperty(property);
    if (!found) return kControlFailed;
    range = *found;
    return 0;
}

int CCaptureDevice::GetProperty(CameraProperty property, PropertyValue& value) {
    if (!m_backend) return kNoCamera;
    std::optional<PropertyValue> found = m_backend->ReadProperty(property);
    if (!found) return kControlFailed;
    value = *found;
    return 0;
}

int CCaptureDevice::SetProperty(int value, CameraProperty property) {
    PropertyRange range;
    if (int status = GetPropertyRange(property, range); status != 0) return status;
    // Outside the range means "let the camera decide": the caller hands the
    // property to automatic mode by passing a value past either end.
    if (value < range.minimum || value > range.maximum) {
        return m_backend->WriteProperty(property, value, true) ? 0 : kControlFailed;
    }
    return m_backend->WriteProperty(property, AlignToStep(value, range), false) ? 0 : kControlFailed;
}

}  // namespace velmora
