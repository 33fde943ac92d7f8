#pragma once
// A network description file for a person's runs of the dtl32.dll stand-in, named by QY_DTL32_NETWORK and read
// when the library is loaded (or through the control export QyDtlLoadNetwork). One statement a line; blank
// lines and lines starting with '#' are skipped:
//   latency <microseconds>
//   driver <name>                                   (indexes 0 to 15 in the order given)
//   station <driver index> <station, octal> <PLC type text>
//   file <driver index> <station, octal> <letter> <number, -1 for PLC-5 I and O> <elements>
//   absent <driver index> <station, octal>
//   value <driver index> <station, octal> <letter> <number> <element> <value>
//                                                   (after its file: -32768 to 65535, or a float in an F file)
#include <string>

#include "platform/dtl32/dtl32_state.h"

namespace qy::dtl32 {

// Applies text to state (whose lock the caller holds) when every line is understood: 0, else the number of
// the first line refused, and state is left as it was. The drivers it replaces are closed.
int ApplyNetworkDescription(const std::string& text, State& state);

}  // namespace qy::dtl32
