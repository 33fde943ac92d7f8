#pragma once
// A client's view of the browse tree with a position of its own (the root at creation). Every
// QueryInterface of a server for the browse interface makes a new one. Holds a module lock and keeps the
// tree it browses alive. One client thread at a time moves one browse object (its position is unlocked).
#include <memory>

#include "opc/server/addr_space.h"
#include "opc/module/module.h"
#include "platform/com/opc_da_interfaces.h"

namespace qy::opc {

class COPCBrowseServerAddressSpace : public ComObject<IOPCBrowseServerAddressSpace> {
public:
    explicit COPCBrowseServerAddressSpace(std::shared_ptr<const CAddrSpace> space);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override;
    HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) override;
    HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria, VARTYPE vtDataTypeFilter,
                             DWORD dwAccessRightsFilter, IEnumString** ppIEnumString) override;
    HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override;
    HRESULT BrowseAccessPaths(LPCWSTR szItemID, IEnumString** ppIEnumString) override;

private:
    ModuleLock moduleLock_;
    std::shared_ptr<const CAddrSpace> space_;
    const CAddrNode* position_;
};

}  // namespace qy::opc
