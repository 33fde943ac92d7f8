#pragma once
// Channel protocols and the address syntaxes their equipment offers: the protocol names, the family of each
// protocol with its specific syntaxes, the list index a dialog shows for a syntax code, and the item-syntax
// library that checks addresses of each code. Pure functions: thread-safe.
#include <string_view>

namespace qy::applicom {

// The name of a protocol code (0 to 45, 255); empty for any other code.
std::string_view ApplicomProtocolName(int protocol) noexcept;

// The family's name through name (nullptr when the protocol has no family) and its number of specific
// syntaxes (0 without a family).
int EquipmentFamilyName(int protocol, const char** name) noexcept;

// List index 1, 2, ... to a syntax code, and back; index 0 and code 0 are the standard syntax. -1 for an
// index or code the protocol does not offer.
int SyntaxIndexToCode(int protocol, int index) noexcept;
int SyntaxCodeToIndex(int protocol, int code) noexcept;

// The item-syntax library that checks an address of this protocol and syntax: "itemstd.dll" for syntax 0,
// for a code the protocol does not offer, and for protocols 0 and 12 whatever the syntax. The syntax is taken
// as the 16-bit value the device stores. Empty for a non-zero syntax of a protocol that is neither in the
// table nor 0 or 12: such an address is not checked by any library.
std::string_view ItemSyntaxLibraryName(int protocol, int syntax) noexcept;

}  // namespace qy::applicom
