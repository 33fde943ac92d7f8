#pragma once
// Windows paths and command lines on this system. A path "X:\a\b" names a folder under the drive root (a
// directory per drive letter, "x/a/b", each part matched without regard to case against what exists, and
// kept as written when nothing matches); the drive root is the one set by SetWindowsDriveRoot, else
// $QY_DRIVE_ROOT, else ~/.config/qy-servers/drives. Other paths are left as they are. Thread-safe.
#include <string>

#include "platform/win32/types.h"

namespace qy {

void SetWindowsDriveRoot(const std::string& root);
std::string WindowsDriveRoot();
std::string MapWindowsPath(const std::string& path);

// Starts a command line (blanks separate arguments, double quotes group them; each argument that is a
// Windows path is mapped) with no inherited handles beyond the standard streams, and waits for it to end,
// at most timeLimitMs milliseconds (INFINITE: no limit). A program still running at the limit is stopped,
// so nothing started here outlives the wait.
struct CommandOutcome {
    enum class Kind { NotStarted, Exited, TimedOut };
    Kind kind = Kind::NotStarted;
    DWORD exitCode = 0;  // Exited: the exit status (128 + signal for a program ended by a signal)
};
CommandOutcome RunCommandLine(const std::string& commandLine, DWORD timeLimitMs);

}  // namespace qy
