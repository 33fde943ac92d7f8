/*
 * Describes the item types in one table and answers from it: element kind, VARTYPE, element size,
 * access, standard type and the library entries that read or write an item. The small lookup
 * functions find a row and differ only in what they take from it and in their answer for an
 * unknown type. ReadItemDescriptor uses the same table to turn a filled descriptor into checked
 * fields, while Initial gives the descriptor's starting bytes.
 */
#include "servers/vendor/applicom/protocol/applicom_items.h"

#include <cstring>
#include <iterator>

#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::applicom {
namespace {

using qy::status::kItemTooLarge;

// The entries are pointers to members, not function addresses, so the table can be constant while
// no library is loaded. A caller applies one to a filled ApplicomApi and must test it for null
// first, since rows with access 0 have no write entries.
struct TypeRow {
    int type;
    int kind;
    int standard;
    int access;
    DatabaseFn ApplicomApi::* localRead;
    DatabaseFn ApplicomApi::* localWrite;
    EquipmentWriteFn ApplicomApi::* imageWrite;
};

using A = ApplicomApi;

// One row per type. Access is 0 where neither mode writes: a client told it may write such an item would only
// see its writes fail.
constexpr TypeRow kTypes[] = {
    {1, kBitKind, 4099, 2, &A::getbit, &A::setbit, &A::writepackbit},
    {4099, kBitKind, 4099, 2, &A::getbit, &A::setbit, &A::writepackbit},
    {8, kBitKind, 4100, 0, &A::getbit, nullptr, nullptr},
    {4100, kBitKind, 4100, 0, &A::getbit, nullptr, nullptr},
    {9, kBitKind, 4186, 2, &A::getbit, &A::setbit, &A::writepackqbit},
    {4186, kBitKind, 4186, 2, &A::getbit, &A::setbit, &A::writepackqbit},
    {2, kByteKind, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackbyte},
    {4190, kByteKind, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackbyte},
    {6, kByteKind, 4190, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
    {10, kByteKind, 4200, 0, &A::getpackbyte, nullptr, nullptr},
    {4200, kByteKind, 4200, 0, &A::getpackbyte, nullptr, nullptr},
    {11, kByteKind, 4202, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
    {4202, kByteKind, 4202, 2, &A::getpackbyte, &A::setpackbyte, &A::writepackqbyte},
    {3, kWordKind, 4101, 2, &A::getword, &A::setword, &A::writeword},
    {7, kWordKind, 4101, 2, &A::getword, &A::setword, &A::writeword},
    {4101, kWordKind, 4101, 2, &A::getword, &A::setword, &A::writeword},
    {12, kWordKind, 4102, 0, &A::getword, nullptr, nullptr},
    {4102, kWordKind, 4102, 0, &A::getword, nullptr, nullptr},
    {13, kWordKind, 4197, 2, &A::getword, &A::setword, &A::writeqword},
    {4197, kWordKind, 4197, 2, &A::getword, &A::setword, &A::writeqword},
    {4, kDwordKind, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
    {15, kDwordKind, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
    {4103, kDwordKind, 4103, 2, &A::getdword, &A::setdword, &A::writedword},
    {14, kDwordKind, 4103, 0, &A::getdword, nullptr, nullptr},
    {5, kFloatKind, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
    {17, kFloatKind, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
    {4104, kFloatKind, 4104, 2, &A::getfword, &A::setfword, &A::writefword},
    {16, kFloatKind, 4104, 0, &A::getfword, nullptr, nullptr},
};

const TypeRow* RowOf(int itemType) noexcept {
    for (const TypeRow& row : kTypes) {
        if (row.type == itemType) return &row;
    }
    return nullptr;
}

// Both arrays are indexed by element kind and must follow the order of the kinds, 1 to 5; place 0
// is a filler.
constexpr VARTYPE kKindVarTypes[] = {0, VT_BOOL, VT_I1, VT_I2, VT_I4, VT_R4};
constexpr int kKindSizes[] = {0, 2, 1, 2, 4, 4};

// Written byte by byte, lowest first, since offsets such as 19 are not aligned for a 32-bit store:
// 0x80000000 there gives 0, 0, 0, 0x80.
void Put32(ItemDescriptor& d, int offset, DWORD value) {
    for (int i = 0; i < 4; ++i) d.bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

int ItemTypeToElementKind(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->kind : -1;
}

VARTYPE ItemTypeToVarType(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? kKindVarTypes[row->kind] : 0;
}

// -1 marks an unknown type and 0 a known one that cannot be written, so only a positive answer
// means writable.
int ItemTypeAccess(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->access : -1;
}

// The result does not replace the original type in the other lookups: 14 becomes 4103, which is
// writable although 14 is not, and 6 becomes 4190, whose image write is writepackbyte instead of
// writepackqbyte.
int ItemTypeNormalise(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->standard : 0;
}

int ItemTypeElementSize(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? kKindSizes[row->kind] : 0;
}

DatabaseFn ApplicomApi::* LocalReadEntry(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->localRead : nullptr;
}

DatabaseFn ApplicomApi::* LocalWriteEntry(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->localWrite : nullptr;
}

EquipmentWriteFn ApplicomApi::* ImageWriteEntry(int itemType) noexcept {
    const TypeRow* row = RowOf(itemType);
    return row != nullptr ? row->imageWrite : nullptr;
}

ItemDescriptor ItemDescriptor::Initial() noexcept {
    ItemDescriptor d;
    Put32(d, 19, 0x80000000u);
    Put32(d, 23, 0x80000000u);
    Put32(d, 27, 0x7FFFFFFFu);
    Put32(d, 31, 0x7FFFFFFFu);
    Put32(d, 35, 1);
    d.bytes[43] = 1;
    d.bytes[45] = 1;
    return d;
}

DWORD ReadItemDescriptor(const ItemDescriptor& descriptor, ItemMode mode, ItemFields& out) noexcept {
    ItemFields f;
    f.address = descriptor.Address();
    f.word3 = descriptor.Word3();
    f.itemType = descriptor.ItemType();
    f.count = descriptor.Count();
    f.varType = ItemTypeToVarType(f.itemType);
    f.access = ItemTypeAccess(f.itemType);
    // An unknown type has no VARTYPE, so this test also keeps an access of -1 from reaching out.
    if (f.varType == 0) return status::kUnsupportedItem;
    if (f.count == 0 || f.count > kMaxItemElements) return kItemTooLarge;
    // Local database calls take a 16-bit address, so the last element must lie at 65535 or below:
    // address 65530 with count 6 passes, with count 7 it does not.
    if (mode == ItemMode::Local && (f.address > 0xFFFF || f.address + f.count > 0x10000)) return status::kInvalidAddress;
    out = f;
    return 0;
}

}  // namespace qy::applicom
