#pragma once
// What every advise sink of the tests answers the same way: IUnknown and IAdviseSink for QueryInterface,
// and nothing for the notifications the OPC server never sends. A sink adds OnDataChange and its
// reference counting (ComObject's, or its own).
#include "platform/com/opc_ole_interfaces.h"

namespace qy::opc::test {

class AdviseSinkAnswers : public IAdviseSink {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IAdviseSink) return E_NOINTERFACE;
        *object = static_cast<IAdviseSink*>(this);
        AddRef();
        return S_OK;
    }
    void OnViewChange(DWORD, LONG) override {}
    void OnRename(IMoniker*) override {}
    void OnSave() override {}
    void OnClose() override {}

protected:
    ~AdviseSinkAnswers() = default;
};

}  // namespace qy::opc::test
