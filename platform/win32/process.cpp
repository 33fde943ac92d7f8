/*
 * Maps Windows paths, splits and quotes Windows command lines, and runs such a line under a time
 * limit. RunCommandLine ties these together: it splits the line, maps each argument that is a
 * drive path, starts the program as leader of a new process group, waits for its end or the limit,
 * kills the group if the limit passed, and then reaps the child. The drive root is shared between
 * threads under a lock and read afresh for each mapped path.
 */
#include "platform/win32/process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace qy {

namespace {

std::mutex rootLock;
std::string rootSet;  // guarded by rootLock

bool IsWindowsPath(const std::string& p) {
    return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

// The entry of dir whose name equals part without regard to case; part itself when none does.
std::string MatchEntry(const std::string& dir, const std::string& part) {
    // A folder that cannot be opened also leaves the name as written, so a path to something not
    // yet created still maps.
    std::string found = part;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, part.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

}  // namespace

void SetWindowsDriveRoot(const std::string& root) {
    std::lock_guard guard(rootLock);
    rootSet = root;
}

std::string WindowsDriveRoot() {
    {
        std::lock_guard guard(rootLock);
        // The copy is made while the lock is held. An empty setting counts as none, so setting an
        // empty root goes back to the environment.
        if (!rootSet.empty()) return rootSet;
    }
    if (const char* env = std::getenv("QY_DRIVE_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/qy-servers/drives";
}

// With the root at /d, "C:\Logs\..\Data//x" starts from /d/c, adds and removes Logs, skips the
// empty part and gives /d/c/Data/x, each name in the case found on disk.
std::string MapWindowsPath(const std::string& path) {
    if (!IsWindowsPath(path)) return path;
    const std::string drive = WindowsDriveRoot() + '/' + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    // Each part is matched in the folder its earlier parts name, so ".." is resolved before the next match.
    std::vector<std::string> parts;
    std::size_t start = 3;
    while (start < path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return {};  // above the drive's root: the path names nothing this system maps
            parts.pop_back();
            continue;
        }
        std::string folder = drive;
        for (const std::string& p : parts) folder += '/' + p;
        parts.push_back(MatchEntry(folder, part));
    }
    std::string mapped = drive;
    for (const std::string& p : parts) mapped += '/' + p;
    return mapped;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> args;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) return args;
    // The program: up to the closing quote or the first blank, backslashes literal.
    std::string program;
    if (line[i] == '"') {
        // A missing closing quote takes the rest of the line. Text right after a closing quote
        // starts the next argument: "a"b gives a and b.
        const std::size_t close = line.find('"', i + 1);
        program = std::string(line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !blank(line[i])) program += line[i++];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size()) return args;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                // Three backslashes and a quote give one backslash and a literal quote, which is
                // consumed here. Two give one backslash and leave the quote for the next round,
                // where it opens or closes a group.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

// Backslashes are held back until the character after them is known, because only those before a
// quote are doubled. A backslash and a quote inside become three backslashes and a quote, which
// the splitter reads back as one of each.
std::string QuoteWindowsArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

namespace {

// Waits for the child to end within the limit: a process descriptor wakes the wait when it ends, so the
// limit costs no polling. False when the limit passed first.
bool WaitForEnd(pid_t pid, DWORD timeLimitMs) {
    if (timeLimitMs == INFINITE) return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // no process descriptors: the wait below has no limit
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // poll takes a negative timeout as no limit, so a deadline already passed must become 0.
        const int rc = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (rc > 0) {
            ended = true;
            break;
        }
        if (rc == 0 || errno != EINTR) break;
    }
    ::close(fd);
    return ended;
}

}  // namespace

CommandOutcome RunCommandLine(const std::string& commandLine, DWORD timeLimitMs) {
    CommandOutcome outcome;
    std::vector<std::string> args = SplitWindowsCommandLine(commandLine);
    if (args.empty()) return outcome;
    for (std::string& a : args) {
        // Checked before the mapping replaces the text: an argument that was empty from the start
        // is passed on, while a Windows path that became empty stops the command.
        const bool windows = IsWindowsPath(a);
        a = MapWindowsPath(a);
        if (windows && a.empty()) return outcome;  // a path outside its drive
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A group of its own: what the program starts is stopped with it at the limit.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid the group number, which the kill of -pid below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so a program name without a slash is looked up in the
    // current directory.
    const int spawned = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return outcome;
    const bool ended = WaitForEnd(pid, timeLimitMs);
    // Comes before waitpid: once the child is reaped, its number may be given to another process.
    if (!ended) ::kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return outcome;
    if (!ended) {
        outcome.kind = CommandOutcome::Kind::TimedOut;
        return outcome;
    }
    // 127 is the status that reports a failed exec after the spawn itself succeeded, so a program
    // that ends with 127 by itself is also reported as NotStarted.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return outcome;
    outcome.kind = CommandOutcome::Kind::Exited;
    outcome.exitCode =
        WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : static_cast<DWORD>(128 + WTERMSIG(status));
    return outcome;
}

}  // namespace qy
