#pragma once

#include "output/system_settings.h"

namespace velmora {

// Keeps Sys.ini in step with the operator's choices as they are made, not
// only when the station closes: a power cut or a killed process then loses
// nothing the operator chose. Changes are gathered and written together
// (one atomic replacement of the file), so a burst of clicks costs one write.
// Owner's thread only.
class CSettingsKeeper {
public:
    explicit CSettingsKeeper(SystemSettings& live) : m_live(live) {}

    // A choice of the operator changed the live record.
    void Changed() { m_pending = true; }
    bool Pending() const { return m_pending; }

    // Writes the live record when something changed since the last write.
    // False when the file did not take it; the change stays pending and the
    // next Flush tries again.
    bool Flush();

private:
    SystemSettings& m_live;
    bool m_pending = false;
};

}  // namespace velmora
