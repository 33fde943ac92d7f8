#pragma once
// The sizes of a task's result slots and of its caller's data. Wenlow's devices transfer whole words of their own width, so a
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

// The size of the caller's data of item: element count x element size of the VARTYPE the caller's values
// have. Wenlow's items hold the PLC data type in the requested VARTYPE and the caller's in the native one (a
// float file read as VT_R8: 4 bytes a value in the slot, 8 in the caller's buffer); elsewhere the caller's
// type is the requested one and this is the data size.
DWORD CallerDataSize(const CIOPoint& item) noexcept;

}  // namespace qy
