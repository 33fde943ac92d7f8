#pragma once
// Applicom item types and the 49-byte item descriptor that an item-syntax library fills. Item types 1 to 17
// come from the equipment syntaxes, the others from the standard one; each has an element kind, a VARTYPE, a
// standard type and the entry points that read and write it in local mode (the board's database) and write
// it in image mode (the equipment). Pure functions: thread-safe.
#include <array>

#include "platform/win32/types.h"
#include "servers/vendor/applicom/protocol/applicom_api.h"

namespace qy::applicom {

enum ElementKind : int { kBitKind = 1, kByteKind = 2, kWordKind = 3, kDwordKind = 4, kFloatKind = 5 };

// 1 to 5, -1 for a type not in the table.
int ItemTypeToElementKind(int itemType) noexcept;
// VT_BOOL, VT_I1, VT_I2, VT_I4 or VT_R4; 0 for a type not in the table.
VARTYPE ItemTypeToVarType(int itemType) noexcept;
// 2 for a type that local or image mode writes, 0 for the eight types neither writes (8, 10, 12, 14, 16,
// 4100, 4200, 4102), -1 for a type not in the table.
int ItemTypeAccess(int itemType) noexcept;
// The standard type (4099 to 4202); 0 for a type not in the table.
int ItemTypeNormalise(int itemType) noexcept;
// Bytes of one element in a slot's data (a bit is a 16-bit VT_BOOL); 0 for a type not in the table.
int ItemTypeElementSize(int itemType) noexcept;

// The entry points of a type; null where the type has none (a write then fails with 32820).
DatabaseFn ApplicomApi::* LocalReadEntry(int itemType) noexcept;
DatabaseFn ApplicomApi::* LocalWriteEntry(int itemType) noexcept;
EquipmentWriteFn ApplicomApi::* ImageWriteEntry(int itemType) noexcept;

// The descriptor as the server initialises it before the check and the library fills it (little-endian).
struct ItemDescriptor {
    static constexpr int kSize = 49;
    std::array<BYTE, kSize> bytes{};

    // The initial values: 0 everywhere but the four 32-bit bounds at 19, 23 (least signed value), 27, 31
    // (greatest), 1 at 35 (32-bit) and 1 at 43 and 45 (16-bit).
    static ItemDescriptor Initial() noexcept;

    WORD Word3() const noexcept { return Get16(3); }
    DWORD Address() const noexcept { return Get16(5) | static_cast<DWORD>(Get16(7)) << 16; }
    WORD ItemType() const noexcept { return Get16(11); }
    WORD Count() const noexcept { return Get16(43); }  // ItemDescriptorCount

    WORD Get16(int offset) const noexcept { return static_cast<WORD>(bytes[offset] | bytes[offset + 1] << 8); }
};

inline WORD ItemDescriptorCount(const ItemDescriptor& d) noexcept { return d.Count(); }

// What a point takes from a descriptor, checked before use (the descriptor comes from an outside library).
struct ItemFields {
    DWORD address = 0;
    WORD word3 = 0;
    WORD itemType = 0;
    WORD count = 0;
    VARTYPE varType = 0;
    int access = 0;
};

enum class ItemMode { Local, Image };

// The most elements one point may read: what transcyc's exchange area holds, and well inside what a 16-bit
// count of the database entries carries.
constexpr WORD kMaxItemElements = 4095;

// 0 and the fields; 32956 for a type without a VARTYPE; 32824 for a count of 0 or above kMaxItemElements;
// for a local point, 32948 for an address above 0xFFFF (the database entries take 16 bits, and keeping the
// low half would read another address) or a block that runs past the database's last address.
DWORD ReadItemDescriptor(const ItemDescriptor& descriptor, ItemMode mode, ItemFields& out) noexcept;

}  // namespace qy::applicom
