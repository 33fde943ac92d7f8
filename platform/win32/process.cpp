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
        if (!rootSet.empty()) return rootSet;
    }
    if (const char* env = std::getenv("QY_DRIVE_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/qy-servers/drives";
}

std::string MapWindowsPath(const std::string& path) {
    if (!IsWindowsPath(path)) return path;
    std::string mapped = WindowsDriveRoot();
    mapped += '/';
    mapped += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::size_t start = 3;
    while (start < path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        if (end > start) mapped += '/' + MatchEntry(mapped, path.substr(start, end - start));
        start = end + 1;
    }
    return mapped;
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
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) args.push_back(MapWindowsPath(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(MapWindowsPath(current));
    if (args.empty()) return outcome;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return outcome;
    const bool ended = WaitForEnd(pid, timeLimitMs);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return outcome;
    if (!ended) {
        outcome.kind = CommandOutcome::Kind::TimedOut;
        return outcome;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return outcome;
    outcome.kind = CommandOutcome::Kind::Exited;
    outcome.exitCode =
        WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : static_cast<DWORD>(128 + WTERMSIG(status));
    return outcome;
}

}  // namespace qy
