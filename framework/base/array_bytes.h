#pragma once
// The bytes of a one-dimensional array value, as older configuration tools stored a device's settings: the
// units read such a Settings column and decode the bytes themselves.
#include <vector>

#include "platform/com/oleauto.h"
#include "platform/win32/types.h"

namespace qy {

// Bounded by the array's elements and their size. Throws StatusError(32800) for a null or
// multi-dimensional array, or one whose data cannot be reached.
std::vector<BYTE> ArrayBytes(SAFEARRAY* array);

}  // namespace qy
