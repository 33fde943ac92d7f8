#pragma once
// Default names for groups that a client did not name.
#include <string>

namespace qy::opc {

// "$Group_", the digits of a fresh id least significant first, then "$". The id is never given back, so
// it is never also a handle.
std::u16string MakeDefaultGroupName();

}  // namespace qy::opc
