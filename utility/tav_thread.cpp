// Placeholder until the thread layer is built.
#include "platform/tav_thread.h"

TavThreadHandle TavCreateThread(TavThreadProc, void*, bool) { return nullptr; }
void TavSetThreadPriority(TavThreadHandle, int) {}
bool TavResumeThread(TavThreadHandle) { return false; }
uint32_t TavWaitForThread(TavThreadHandle) { return 0; }
void TavTerminateThread(TavThreadHandle, uint32_t) {}
void TavCloseThreadHandle(TavThreadHandle) {}
