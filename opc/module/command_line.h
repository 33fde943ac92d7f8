#pragma once
// The program's two command-line words.
#include <string>
#include <vector>

namespace qy::opc {

enum class CommandWord { None, RegServer, UnregServer };

// The words are joined with spaces into one command line, as the program would see it. A "-" or "/"
// followed by "RegServer" or "UnregServer" (any case) counts only when the word runs to the end of the
// command line and the switch starts a word (start of the line or after a space); a slash inside a path
// ("/opt/RegServer") or a word followed by more text does not.
CommandWord ParseCommandLine(const std::vector<std::string>& args);

}  // namespace qy::opc
