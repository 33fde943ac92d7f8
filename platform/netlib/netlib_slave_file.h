#pragma once
// The slaves' memory in a text file, for runs that span processes (a person's session of vexa-host, a test
// that seeds a slave, runs the host program and then reads what its write left): QY_NETLIB_SLAVES names the
// file, read when the library is loaded and written again after every request a slave answers.
//
// One run of values a line: "ADAPTER PATH KIND FIRST VALUE...", KIND as the Modbus references number memory
// (0 coils, 1 discrete inputs, 3 input registers, 4 holding registers), FIRST counted from 0, each VALUE decimal
// or 0x hexadecimal (a bit 0 or 1, a register 0 to 65535). Blank lines and lines starting with '#' are skipped.
// Written back, each slave's non-zero units, registers as four hexadecimal digits.
#include <string>
#include <string_view>

#include "platform/netlib/netlib_state.h"

namespace qy::netlib {

// Sets the slaves' memory the text describes: 0, or the number of the first line not understood (the lines
// before it are applied).
int ApplySlaveText(std::string_view text, NetlibState& state);
// The text that describes every slave's non-zero memory.
std::string SlaveText(NetlibState& state);

// The file QY_NETLIB_SLAVES names, read into the state (nothing when unset) and written from it.
void LoadSlaveFile(NetlibState& state);
void SaveSlaveFile(NetlibState& state);

}  // namespace qy::netlib
