// Exposure and focus of a bound camera.
#include "camera/capture_device.h"

#include <algorithm>

namespace velmora {

// The value grid of a control: the minimum plus whole steps.
int AlignToStep(int value, const PropertyRange& range) {
    const int step = std::max(1, range.step);
    return range.minimum + step * ((value - range.minimum) / step);
}

ControlStatus CCaptureDevice::GetPropertyRange(CameraProperty property, PropertyRange& range) {
    if (!m_backend) return ControlStatus::kNoCamera;
    std::optional<PropertyRange> found = m_backend->QueryProperty(property);
    if (!found) return ControlStatus::kRefused;
    range = *found;
    return ControlStatus::kOk;
}

ControlStatus CCaptureDevice::GetProperty(CameraProperty property, PropertyValue& value) {
    if (!m_backend) return ControlStatus::kNoCamera;
    std::optional<PropertyValue> found = m_backend->ReadProperty(property);
    if (!found) return ControlStatus::kRefused;
    value = *found;
    return ControlStatus::kOk;
}

ControlStatus CCaptureDevice::SetProperty(int value, CameraProperty property) {
    PropertyRange range;
    if (const ControlStatus status = GetPropertyRange(property, range);
        status != ControlStatus::kOk) {
        return status;
    }
    // Outside the range means "let the camera decide": the caller hands the
    // property to automatic mode by passing a value past either end.
    if (value < range.minimum || value > range.maximum) {
        return m_backend->WriteProperty(property, value, true) ? ControlStatus::kOk
                                                               : ControlStatus::kRefused;
    }
    return m_backend->WriteProperty(property, AlignToStep(value, range), false)
               ? ControlStatus::kOk
               : ControlStatus::kRefused;
}

std::vector<CameraControl> CCaptureDevice::ListControls() {
    if (!m_backend) return {};
    return m_backend->ListControls();
}

ControlStatus CCaptureDevice::SetControl(uint32_t id, int value) {
    if (!m_backend) return ControlStatus::kNoCamera;
    return m_backend->SetControl(id, value) ? ControlStatus::kOk : ControlStatus::kRefused;
}

}  // namespace velmora
