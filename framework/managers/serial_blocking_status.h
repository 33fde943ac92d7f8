#pragma once
// The statuses of the later revision's synchronous serial transfers. There a read asks for a number of
// bytes and waits for all of them until one total time-out (no quiet-line interval ends it early), so a
// reply shorter than asked is itself the failure; a write is done when every byte went out in time.
//
//   read:  all bytes 0; fewer or none 32828; a failed port 32800 (the count read is kept either way)
//   write: all bytes 0; fewer 32828; a failed port 32800
// A transfer cancelled by the stop path ends with 0x8000 in both, as in every revision.
//
// Threads: any (pure functions).
#include "platform/win32/serial_port.h"
#include "platform/win32/types.h"

namespace qy {

// The status of a read or a write as the table above gives it.
DWORD BlockingTransferStatus(const SerialTransfer& transfer) noexcept;

}  // namespace qy
