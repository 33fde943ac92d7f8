/*
 * Keeps the process-wide lock count; the unlock that takes it from 1 to 0 runs the observer, then
 * suspends the class objects.
 */
#include "opc/module/module.h"

#include "platform/com/com_api.h"
#include "platform/win32/messages.h"

namespace qy::opc {

Module& Module::Instance() {
    static Module module;
    return module;
}

LONG Module::Lock() { return locks_.fetch_add(1) + 1; }

LONG Module::Unlock() {
    const LONG left = locks_.fetch_sub(1) - 1;
    if (left != 0) return left;
    if (const LastUnlockObserver observer = observer_.load()) observer();
    const DWORD mainThread = mainThread_.load();
    // No quit is posted when the suspension fails.
    if (mainThread != 0 && SUCCEEDED(CoSuspendClassObjects())) {
        PostThreadMessage(mainThread, WM_QUIT, 0, 0);
    }
    return left;
}

}  // namespace qy::opc
