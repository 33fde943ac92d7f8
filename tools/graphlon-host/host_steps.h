#pragma once
// graphlon-host: loads a bridge library as a Graphlon process does (the program itself exports the
// Graphlon run-time stand-in) and runs its exports from command-line steps, printing what each answered
// and the host forms it filled, decoded.
//
//   graphlon-host LIBRARY STEP [ARG...] [; STEP [ARG...]]...
//
// Exit codes: 0 every step ran (whatever the exports answered), 1 bad arguments, 2 the library or one of
// its exports could not be found.
#include <iosfwd>
#include <string>
#include <vector>

namespace qy::graphlonhost {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoLibrary = 2;

int RunSteps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qy::graphlonhost
