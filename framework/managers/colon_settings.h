#pragma once
// The colon form of a serial resource's settings text, which the Torwick server's configuration writes
// into the generic-resource row instead of the keyed form (a server selects it with its profile's
// serialSettings, server_hooks.h):
//     COM2:19200:Even:7:2        port, baud rate, parity word, data bits, stop-bit code
// The text is split at colons. Parity is a word: "None" 0, "Odd" 1, "Even" 2, "Mark" 3, "Space" 4. Data
// bits and the stop-bit code (0 one, 1 one and a half, 2 two) are decimal and go to the line unchanged.
// The form has no time-out, so the time-out keeps its value (2000 ms unless the caller set another).
// Blanks around a field are ignored. A field that is missing, empty or unreadable (another parity word, a
// number that is not a decimal int) keeps its earlier value; fields after the fifth are ignored. Only a
// port text longer than the port limit refuses the whole text.
//
// Threads: any; a pure function.
#include <string_view>

#include "framework/managers/comm_rs232_mgr.h"

namespace qy {

// Reads text into settings as above: false (settings untouched) when the text is refused.
bool ParseColonSettings(std::string_view text, CCommRS232Mgr::Settings& settings);

}  // namespace qy
