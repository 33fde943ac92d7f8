#pragma once
// Windows paths and command lines on this system. A path "X:\a\b" names a folder under the drive root (a
// directory per drive letter, "x/a/b", each part matched without regard to case against what exists, and
// kept as written when nothing matches); the drive root is the one set by SetWindowsDriveRoot, else
// $QY_DRIVE_ROOT, else ~/.config/qy-servers/drives. "." parts are dropped and ".." goes up one folder; a path
// whose ".." would leave its drive's root maps to an empty text, which names nothing. Other paths are left as
// they are. Thread-safe.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace qy {

void SetWindowsDriveRoot(const std::string& root);
std::string WindowsDriveRoot();
std::string MapWindowsPath(const std::string& path);

// A command line split as Windows programs split theirs: blanks separate arguments and double quotes group
// them; before a quote, 2n backslashes give n and the quote groups, 2n+1 give n and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote. The program (the first argument) ends at its
// closing quote or at the first blank, its backslashes all literal.
std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine);
// One argument in quotes so that SplitWindowsCommandLine (and Windows) reads it back as it was: the
// backslashes before a quote or before the closing quote are doubled and the quotes inside escaped.
std::string QuoteWindowsArgument(std::string_view argument);

// Starts a command line (split as above; each argument that is a Windows path is mapped, and one that leaves
// its drive's root keeps the command from starting) in a process group of its own, with no inherited handles
// beyond the standard streams, and waits for it to end, at most timeLimitMs milliseconds (INFINITE: no
// limit). At the limit the whole group is stopped, so nothing it started outlives the wait.
struct CommandOutcome {
    enum class Kind { NotStarted, Exited, TimedOut };
    Kind kind = Kind::NotStarted;
    DWORD exitCode = 0;  // Exited: the exit status (128 + signal for a program ended by a signal)
};
CommandOutcome RunCommandLine(const std::string& commandLine, DWORD timeLimitMs);

}  // namespace qy
