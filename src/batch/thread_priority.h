#pragma once

namespace velmora {

// Gives the calling thread a lower scheduling priority (nice 10 unless it
// is lower already), so a background worker yields the processor to the
// camera's streaming and preview threads. False when the system refused;
// the thread then simply runs at its old priority.
bool LowerThreadPriority();

}  // namespace velmora
