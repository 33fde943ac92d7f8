// The lifecycle exports, ErrorMsg and the class-library defaults of a library that serves no COM class.
#include "framework/api/exports_gate.h"
#include "framework/base/error_text.h"
#include "framework/api/server_lifecycle.h"
#include "framework/base/status_codes.h"
#include "framework/api/vexa_api.h"
#include "platform/com/unknown.h"

DWORD InitializeVEXAServer() {
    const qy::TeardownGate gate;
    return gate.open() ? qy::InitializeServer() : qy::status::kNotInitialized;
}

DWORD TerminateVEXAServer() {
    const qy::TeardownGate gate;
    return gate.open() ? qy::TerminateServer() : qy::status::kNotInitialized;
}

// No lock: texts are asked for in every state, before initialisation too. The caller's buffer holds 256
// bytes, and no more is ever written.
DWORD ErrorMsg(DWORD code, char* text) { return qy::ErrorMsg(code, text, qy::kErrorTextBufferSize); }

HRESULT DllGetClassObject(REFCLSID, REFIID, void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() { return S_OK; }
