/*
 * Lets one client walk the shared browse tree and list what it finds. ChangeBrowsePosition moves
 * position_ one level at a time; BrowseOPCItemIDs and GetItemID work from that position, while
 * BrowseAccessPaths looks its item up in the whole tree. position_ is a plain pointer into the
 * tree and stays valid because space_ holds a reference for the object's whole life.
 */
#include "opc/server/opc_browse.h"

#include <algorithm>
#include <new>

#include "opc/server/browse_filter.h"
#include "opc/module/enumerators.h"
#include "opc/module/text.h"

namespace qy::opc {

namespace {

constexpr DWORD kAllRightsBits = OPC_READABLE | OPC_WRITEABLE;

struct Selection {
    std::u16string filter;
    DWORD rights;
    bool Accepts(const CAddrNode& node) const {
        // Every requested bit must be present: a request for 3 rejects a node with only 1, and a
        // request for 0 accepts any rights.
        return MatchBrowseFilter(node.Name(), filter) && (node.Data().accessRights & rights) == rights;
    }
};

void CollectLeaves(const CAddrNode& node, const Selection& selection, std::vector<std::u16string>& out) {
    node.ForEachChild([&](const CAddrNode& child) {
        // Branches are entered without being tested, so a filter such as "Temp*" still reaches
        // Dev1's leaves. It is tested against the leaf's own name, although the full ID is what
        // gets listed.
        if (child.IsBranch()) {
            CollectLeaves(child, selection, out);
        } else if (selection.Accepts(child)) {
            out.push_back(child.FullItemId());
        }
    });
}

}  // namespace

// `space` must not be null. position_ reads space_, not the moved-from parameter, which works
// because space_ is declared first.
COPCBrowseServerAddressSpace::COPCBrowseServerAddressSpace(std::shared_ptr<const CAddrSpace> space)
    : space_(std::move(space)), position_(&space_->Root()) {}

HRESULT COPCBrowseServerAddressSpace::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IUnknown is this object's own, not that of the server that made it, so a client cannot get
    // back to IOPCServer from here.
    if (riid != IID_IUnknown && riid != IID_IOPCBrowseServerAddressSpace) return E_NOINTERFACE;
    *object = static_cast<IOPCBrowseServerAddressSpace*>(this);
    AddRef();
    return S_OK;
}

HRESULT COPCBrowseServerAddressSpace::QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) {
    if (pNameSpaceType == nullptr) return E_INVALIDARG;
    *pNameSpaceType = space_->Organization();
    return S_OK;
}

HRESULT COPCBrowseServerAddressSpace::ChangeBrowsePosition(OPCBROWSEDIRECTION direction, LPCWSTR szString) {
    if (space_->Organization() == OPC_NS_FLAT) return E_FAIL;
    const std::u16string text = WideOrEmpty(szString);
    switch (direction) {
        case OPC_BROWSE_UP:
            if (!text.empty()) return E_INVALIDARG;
            // The root has no parent; the call fails and the position stays where it was.
            if (position_->Parent() == nullptr) return E_FAIL;
            position_ = position_->Parent();
            return S_OK;
        case OPC_BROWSE_DOWN: {
            if (text.empty()) return E_INVALIDARG;
            const CAddrNode* child = position_->ChildNamed(text);
            if (child == nullptr) return E_FAIL;
            position_ = child;
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT COPCBrowseServerAddressSpace::BrowseOPCItemIDs(OPCBROWSETYPE type, LPCWSTR szFilterCriteria, VARTYPE,
                                                       DWORD rightsFilter, IEnumString** ppIEnumString) {
    if (ppIEnumString == nullptr) return E_INVALIDARG;
    *ppIEnumString = nullptr;
    // The two rights are the lowest bits, so any other bit makes the value greater than 3.
    if (rightsFilter > kAllRightsBits) return E_INVALIDARG;
    try {
        std::u16string filter = WideOrEmpty(szFilterCriteria);
        // An empty filter would match only an empty name, so it is replaced by "*".
        const Selection selection{filter.empty() ? u"*" : std::move(filter), rightsFilter};
        auto names = std::make_shared<StringEnumerator::List>();
        // Flat browsing lists full item IDs of all leaves below the position; the other two types
        // list plain names of its direct children.
        if (type == OPC_FLAT) {
            CollectLeaves(*position_, selection, *names);
        } else if (type == OPC_BRANCH || type == OPC_LEAF) {
            const bool wantBranches = type == OPC_BRANCH;
            position_->ForEachChild([&](const CAddrNode& child) {
                if (child.IsBranch() == wantBranches && selection.Accepts(child)) names->push_back(child.Name());
            });
        }
        std::sort(names->begin(), names->end());
        // Decided before the list is moved into the enumerator. An empty result still hands out an
        // enumerator, along with S_FALSE.
        const HRESULT result = names->empty() ? S_FALSE : S_OK;
        *ppIEnumString = new StringEnumerator(std::move(names));
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COPCBrowseServerAddressSpace::GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) {
    if (szItemID == nullptr) return E_INVALIDARG;
    *szItemID = nullptr;
    // Only direct children of the position are searched: at Dev1, "Temp" gives "Dev1\Temp".
    const CAddrNode* node = position_->ChildNamed(WideOrEmpty(szItemDataID));
    if (node == nullptr) return E_FAIL;
    *szItemID = CoTaskMemString(node->FullItemId());
    return *szItemID ? S_OK : E_OUTOFMEMORY;
}

HRESULT COPCBrowseServerAddressSpace::BrowseAccessPaths(LPCWSTR szItemID, IEnumString** ppIEnumString) {
    if (ppIEnumString == nullptr) return E_INVALIDARG;
    *ppIEnumString = nullptr;
    const CAddrNode* node = space_->FindByItemId(WideOrEmpty(szItemID));
    if (node == nullptr) return E_INVALIDARG;
    std::vector<std::u16string> paths;
    // Collects the item's own path first, then those of its ancestors below the root. Trees from
    // BuildAddressSpace set no access path, so a known item there ends in S_FALSE with a null
    // enumerator.
    for (const CAddrNode* n = node; n != nullptr && n->Parent() != nullptr; n = n->Parent()) {
        if (n->Data().accessPath) paths.push_back(*n->Data().accessPath);
    }
    if (paths.empty()) return S_FALSE;
    *ppIEnumString = new StringEnumerator(std::make_shared<StringEnumerator::List>(std::move(paths)));
    return S_OK;
}

}  // namespace qy::opc
