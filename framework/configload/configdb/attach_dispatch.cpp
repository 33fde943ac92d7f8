/*
 * Turns a null ProgID, a failed attach or an exception into a plain FALSE.
 */
#include "framework/configload/configdb/attach_dispatch.h"

BOOL AttachDispatchByProgID(const char* progId, qy::DispatchDriver& wrapper) {
    if (progId == nullptr) return FALSE;
    try {
        return wrapper.AttachDispatchByProgID(progId) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}
