#pragma once
// The class object of the OPC server: makes COPCServer objects. LockServer counts on the module lock.
#include "platform/com/unknown.h"

namespace qy::opc {

class ServerClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    // Aggregation is not offered: a non-null outer object gives CLASS_E_NOAGGREGATION.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;
};

}  // namespace qy::opc
