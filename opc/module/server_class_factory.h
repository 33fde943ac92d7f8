#pragma once
// The class object of the OPC server: makes COPCServer objects. LockServer counts on the module lock.
#include "platform/com/unknown.h"

namespace qy::opc {

class ServerClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    // With an outer object the server is made as part of it (see COPCServer) and riid must be IID_IUnknown,
    // else CLASS_E_NOAGGREGATION; *object is then the server's own IUnknown.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;
};

}  // namespace qy::opc
