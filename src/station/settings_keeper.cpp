#include "station/settings_keeper.h"

namespace velmora {

bool CSettingsKeeper::Flush() {
    if (!m_pending) return true;
    // Every key goes as one replacement of the file; when the file refuses
    // it, the last key's write fails too, and the change stays pending.
    m_pending = !m_live.Save();
    return !m_pending;
}

}  // namespace velmora
