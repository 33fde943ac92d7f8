#pragma once
// CEnumOPCItemAttributes: the attributes of a group's items as they were when the enumerator was made.
// The snapshot is shared by an enumerator and its clones and lives as long as any of them. One client
// thread at a time uses one enumerator (its position is not locked).
#include <memory>
#include <string>
#include <vector>

#include "opc/module/module.h"
#include "platform/com/opc_da_interfaces.h"

namespace qy::opc {

// One item's attributes, owning its texts (the strings in `fields` are null).
struct ItemAttributes {
    // Takes over the task-memory strings of `attributes` and frees them.
    explicit ItemAttributes(OPCITEMATTRIBUTES& attributes);
    std::u16string accessPath;
    std::u16string itemId;
    OPCITEMATTRIBUTES fields;
};
using ItemAttributesList = std::vector<ItemAttributes>;

class CEnumOPCItemAttributes : public ComObject<IEnumOPCItemAttributes> {
public:
    explicit CEnumOPCItemAttributes(std::shared_ptr<const ItemAttributesList> list, std::size_t position = 0);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    // One task-memory array of deep copies (strings newly allocated); S_FALSE when fewer than celt were
    // returned, also when the array cannot be had (nothing returned then).
    HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) override;

private:
    ModuleLock moduleLock_;
    std::shared_ptr<const ItemAttributesList> list_;
    std::size_t position_;
};

}  // namespace qy::opc
