// Per-thread COM initialisation. On Linux every call is in-process, so an apartment is only bookkeeping:
// which mode the thread chose and how many initialisations it still has to undo.
#include "platform/com/com_api.h"

namespace {

constexpr DWORD kKnownCoInitFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct ApartmentState {
    ULONG count = 0;              // counted CoInitializeEx calls not yet undone
    bool singleThreaded = false;  // the mode of the first of them
    ULONG oleCount = 0;           // OleInitialize calls not yet undone (each is also one of count)
};

ApartmentState& ThisThread() {
    thread_local ApartmentState state;
    return state;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
    if (reserved || (coInit & ~kKnownCoInitFlags) != 0) return E_INVALIDARG;
    ApartmentState& state = ThisThread();
    const bool singleThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    if (state.count == 0) {
        state.singleThreaded = singleThreaded;
        state.count = 1;
        return S_OK;
    }
    if (state.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
    ++state.count;
    return S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    ApartmentState& state = ThisThread();
    if (state.count == 0) return;  // unbalanced: nothing to undo
    --state.count;
    if (state.oleCount > state.count) state.oleCount = state.count;
}

HRESULT OleInitialize(void* reserved) {
    const HRESULT hr = CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) ++ThisThread().oleCount;
    return hr;
}

void OleUninitialize() {
    ApartmentState& state = ThisThread();
    if (state.oleCount == 0) return;  // only undoes what OleInitialize did
    --state.oleCount;
    CoUninitialize();
}

namespace qy {

bool IsComInitializedOnThisThread() { return ThisThread().count > 0; }

}  // namespace qy
