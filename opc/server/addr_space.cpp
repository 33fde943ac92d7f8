/*
 * Builds the browse tree from the device server's lists, turns nodes into item IDs and back, and
 * shares one tree across the process. AcquireAddressSpace has BuildAddressSpace make the tree for
 * the first user: a branch per device, with AddItems hanging the leaves below it. FullItemId
 * climbs the parent links to write an ID, while FindByItemId walks down and uses up the text part
 * by part. Each successful acquire is paired with one ReleaseAddressSpace, because a user count
 * decides when the shared tree is let go.
 */
#include "opc/server/addr_space.h"

#include <mutex>
#include <new>

#include "opc/binding/device_server_binding.h"
#include "opc/binding/status_mapping.h"
#include "platform/com/oleauto.h"
#include "platform/win32/sync.h"

namespace qy::opc {

CAddrNode* CAddrNode::AddChild(std::unique_ptr<CAddrNode> child) {
    // Set before the move below, which leaves `child` null. The list holds pointers, so the
    // address returned stays good when later children make the vector grow.
    child->parent_ = this;
    branch_ = true;
    children_.push_back(std::move(child));
    return children_.back().get();
}

std::u16string CAddrNode::Name() const {
    if (fields_.browseName) return *fields_.browseName;
    if (fields_.idPart) return *fields_.idPart;
    return {};
}

std::u16string CAddrNode::FullItemId() const {
    if (parent_ == nullptr) return {};
    std::vector<const CAddrNode*> ancestors;
    // Stops short of the root and collects the nearest ancestor first, hence the backward walk
    // below: item Temp under device Dev1 gives "Dev1", "\", "Temp".
    for (const CAddrNode* a = parent_; a != nullptr && a->parent_ != nullptr; a = a->parent_) ancestors.push_back(a);
    std::u16string id;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const Fields& f = (*it)->fields_;
        if (!f.idPart || f.idPart->empty()) continue;
        id += *f.idPart;
        if (f.separator) id += *f.separator;
    }
    if (fields_.idPart) id += *fields_.idPart;
    return id;
}

const CAddrNode* CAddrNode::ChildNamed(std::u16string_view name) const {
    const CAddrNode* found = nullptr;
    ForEachChild([&](const CAddrNode& child) {
        if (found == nullptr && child.Name() == name) found = &child;
    });
    return found;
}

const CAddrNode* CAddrNode::FindByItemId(std::u16string_view rest) const {
    if (fields_.idPart) {
        // A remainder shorter than the ID part compares unequal here; substr does not throw. For
        // "Dev1\Temp2", Dev1 strips its name and separator and passes "Temp2" down; a leaf Temp
        // matches the prefix but then finds "2" where its separator should be, so it is not taken
        // for Temp2.
        if (rest.substr(0, fields_.idPart->size()) != *fields_.idPart) return nullptr;
        rest.remove_prefix(fields_.idPart->size());
        if (rest.empty()) return this;
        if (fields_.separator) {
            if (rest.substr(0, fields_.separator->size()) != *fields_.separator) return nullptr;
            rest.remove_prefix(fields_.separator->size());
        }
    }
    const CAddrNode* found = nullptr;
    ForEachChild([&](const CAddrNode& child) {
        if (found == nullptr) found = child.FindByItemId(rest);
    });
    return found;
}

namespace {
CAddrNode::Fields RootFields() {
    CAddrNode::Fields f;
    // With no ID part set, FindByItemId on the root hands the whole text to the children.
    f.browseName = u"<<< ROOT >>>";
    return f;
}
}  // namespace

CAddrSpace::CAddrSpace() : root_(RootFields(), false) {}

const CAddrNode* CAddrSpace::FindByItemId(std::u16string_view itemId) const { return root_.FindByItemId(itemId); }

namespace {

// Frees a NULL-terminated array of task-memory strings and the array itself.
void FreeStringList(char** list) {
    if (list == nullptr) return;
    for (char** s = list; *s != nullptr; ++s) CoTaskMemFree(*s);
    CoTaskMemFree(list);
}

CAddrNode::Fields Named(std::u16string name, DWORD rights, VARTYPE type) {
    CAddrNode::Fields f;
    f.accessRights = rights;
    f.dataType = type;
    f.separator = u"\\";
    // Must stay a copy: the next line moves `name` away.
    f.browseName = name;
    f.idPart = std::move(name);
    return f;
}

void AddItems(const DeviceServerEntryPoints& ds, const char* device, CAddrNode& deviceNode) {
    char** names = nullptr;
    char** items = nullptr;
    short* types = nullptr;
    short* access = nullptr;
    if (ds.GetDeviceIOPointList(device, &names, &items, &types, &access) == 0 && names != nullptr) {
        for (std::size_t i = 0; names[i] != nullptr; ++i) {
            const auto rights = MapAccessRights(static_cast<WORD>(access ? access[i] : 0));
            const auto type = types ? static_cast<VARTYPE>(types[i]) : VARTYPE{VT_EMPTY};
            deviceNode.AddChild(std::make_unique<CAddrNode>(Named(Utf8ToUtf16(names[i]), rights, type), false));
        }
    }
    FreeStringList(names);
    FreeStringList(items);
    CoTaskMemFree(types);
    CoTaskMemFree(access);
}

}  // namespace

HRESULT BuildAddressSpace(const DeviceServerEntryPoints& ds, std::unique_ptr<CAddrSpace>& out) {
    try {
        auto space = std::make_unique<CAddrSpace>();
        char** names = nullptr;
        char** addresses = nullptr;
        if (ds.GetDeviceList != nullptr && ds.GetDeviceList(&names, &addresses) == 0 && names != nullptr) {
            for (std::size_t i = 0; names[i] != nullptr; ++i) {
                // The value 3 has both bits a rights filter may ask for, so browsing never drops a
                // device because of its rights.
                auto device = std::make_unique<CAddrNode>(Named(Utf8ToUtf16(names[i]), 3, VT_EMPTY), true);
                if (ds.GetDeviceIOPointList != nullptr) AddItems(ds, names[i], *device);
                space->Root().AddChild(std::move(device));
            }
        }
        FreeStringList(names);
        FreeStringList(addresses);
        out = std::move(space);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

struct SharedSpace {
    CriticalSection lock;
    unsigned users = 0;
    std::shared_ptr<const CAddrSpace> space;
};

SharedSpace& TheSpace() {
    static SharedSpace shared;
    return shared;
}

}  // namespace

HRESULT AcquireAddressSpace(std::shared_ptr<const CAddrSpace>& out) {
    SharedSpace& s = TheSpace();
    std::lock_guard guard(s.lock);
    // The build runs under the lock, so a second thread waits and then shares the result. A failed
    // build returns before the count rises, so the next caller tries again.
    if (s.users == 0) {
        std::unique_ptr<CAddrSpace> built;
        if (const HRESULT hr = BuildAddressSpace(DeviceServer(), built); FAILED(hr)) return hr;
        s.space = std::move(built);
    }
    ++s.users;
    out = s.space;
    return S_OK;
}

void ReleaseAddressSpace() {
    SharedSpace& s = TheSpace();
    std::lock_guard guard(s.lock);
    // Drops only the shared reference; browse objects may still hold the tree. The next acquire
    // builds a new one.
    if (s.users > 0 && --s.users == 0) s.space.reset();
}

}  // namespace qy::opc
