#pragma once
// The size of a task's own result slots. Wenlow's devices transfer whole words of their own width, so a
// slot there is rounded up to the next multiple of the item's device's data alignment (CDevice::
// GetDataAlignment) and a transfer may fill it to its end; elsewhere a slot is the item's data size.
//
// Threads: the task's constructor, in the caller's thread.
#include "platform/win32/types.h"

namespace qy {

class CIOPoint;

// size rounded up to the next multiple of alignment; size itself when it is a multiple already, when the
// alignment is 0 or 1, or when the rounded size would not fit a DWORD.
DWORD RoundUpToAlignment(DWORD size, DWORD alignment) noexcept;

// The size of an owned slot of a task on item whose data size is dataSize.
DWORD OwnedSlotSize(CIOPoint& item, DWORD dataSize);

}  // namespace qy
