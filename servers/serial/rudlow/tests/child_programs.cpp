/*
 * Starts child programs with posix_spawn and collects what they print through pipes. RunProgram
 * blocks until the output ends and then reaps the child, while PythonPeer leaves its child running
 * beside the test until the destructor stops it. The pipes are opened close-on-exec, so a child
 * inherits just the ends duplicated onto its standard descriptors.
 */
#include "servers/serial/rudlow/tests/child_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace qy::rudlow::test {
namespace {

// The pointers refer into the strings themselves, so words must outlive the result and stay
// unmodified. The closing null is the end mark posix_spawn needs for both argument and environment
// lists.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& w : words) {
        pointers.push_back(w.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    // The extra entries go before the inherited ones, so a lookup that takes the first match finds
    // the caller's value when a name occurs twice.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    std::vector<std::string> words(argv);
    std::vector<char*> argp = Pointers(words);
    std::vector<char*> envp = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end first; while it stays open, the read loop below would
    // never see the end of the output.
    close(out[1]);
    ProgramResult result;
    if (spawned == 0) {
        char chunk[512];
        ssize_t n = 0;
        // The output is drained before waitpid, since a child that fills the pipe blocks until
        // someone reads and would never exit.
        while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
            result.output.append(chunk, static_cast<std::size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return result;
}

PythonPeer::PythonPeer(const std::string& script, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> words{"/usr/bin/python3", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(words);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdinWrite_ = in[1];
    stdoutRead_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    }
}

PythonPeer::~PythonPeer() {
    close(stdinWrite_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    close(stdoutRead_);
}

// Output accumulates across reads, so a "READY\n" split between two chunks is still found, and
// text printed before it stays available through Output.
bool PythonPeer::WaitReady(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (output_.find("READY\n") == std::string::npos) {
        // The time left is computed afresh each round, so a program that keeps printing other text
        // cannot extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{stdoutRead_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            // A time-out or an interrupted poll goes back to the top, where the remaining time
            // decides whether to go on.
            continue;
        }
        char chunk[256];
        const ssize_t n = read(stdoutRead_, chunk, sizeof chunk);
        if (n <= 0) {
            return false;  // the program ended
        }
        output_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace qy::rudlow::test
