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

// The program's own options, before the words above are looked for. "--help", "-h", "-?" and "/?" ask for
// the usage. Any other argument that starts with "-" is an unknown option unless it is one of the switches
// that COM and the installer pass ("-RegServer", "-UnregServer", "-Embedding", "-Automation", any case);
// an argument that starts with "/" is left alone, for on this system it may be a path.
struct ProgramOptions {
    bool help = false;
    std::string unknown;  // the first unknown option; empty when none
};
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

// The usage text of the program called `program`, ending with a newline.
std::string UsageText(const std::string& program);

}  // namespace qy::opc
