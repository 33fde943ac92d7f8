#pragma once
// The browse tree of the process: a root, one branch per configured device, one leaf per configured item,
// built once from the device server's lists. After it is built the tree is only read, so browse objects
// on any thread read it without a lock.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "opc/binding/device_server_api.h"
#include "platform/com/opc_da_interfaces.h"

namespace qy::opc {

class CAddrNode {
public:
    struct Fields {
        DWORD accessRights = 0;
        VARTYPE dataType = VT_EMPTY;
        std::optional<std::u16string> separator;   // written after this node's ID part in a descendant's ID
        std::optional<std::u16string> browseName;
        std::optional<std::u16string> idPart;
        std::optional<std::u16string> accessPath;  // no node of this server has one
    };

    CAddrNode(Fields fields, bool branch) : fields_(std::move(fields)), branch_(branch) {}
    virtual ~CAddrNode() = default;

    // The child list is made on the first child, so a root with a child becomes a branch.
    CAddrNode* AddChild(std::unique_ptr<CAddrNode> child);

    CAddrNode* Parent() const { return parent_; }
    bool IsBranch() const { return branch_; }
    const Fields& Data() const { return fields_; }
    // Newest first, as lookups by name must see them.
    template <typename F>
    void ForEachChild(F f) const {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) f(**it);
    }

    // The browse name, else the ID part, else "".
    std::u16string Name() const;
    // Each ancestor below the root contributes its ID part and separator, then this node's ID part.
    std::u16string FullItemId() const;
    // The first child, newest first, whose name equals `name`; null when none.
    const CAddrNode* ChildNamed(std::u16string_view name) const;
    // Searches this node and its descendants for the node whose full item ID is `rest`.
    const CAddrNode* FindByItemId(std::u16string_view rest) const;

private:
    Fields fields_;
    bool branch_;
    CAddrNode* parent_ = nullptr;
    std::vector<std::unique_ptr<CAddrNode>> children_;  // oldest first
};

class CAddrSpace {
public:
    CAddrSpace();
    virtual ~CAddrSpace() = default;

    OPCNAMESPACETYPE Organization() const { return OPC_NS_HIERARCHIAL; }
    CAddrNode& Root() { return root_; }
    const CAddrNode& Root() const { return root_; }
    // The node whose full item ID is `itemId`, searched from the root's children; null when none.
    const CAddrNode* FindByItemId(std::u16string_view itemId) const;

private:
    CAddrNode root_;
};

// The tree from the device server's device and item lists; a list the device server cannot give leaves
// the tree without those devices or items. E_OUTOFMEMORY only when the tree itself cannot be made.
HRESULT BuildAddressSpace(const DeviceServerEntryPoints& deviceServer, std::unique_ptr<CAddrSpace>& out);

// The process's one tree: built by the first server object to acquire it and let go by the last; a browse
// object keeps the tree it was given alive. Any thread; the lock is a leaf.
HRESULT AcquireAddressSpace(std::shared_ptr<const CAddrSpace>& out);
void ReleaseAddressSpace();

}  // namespace qy::opc
