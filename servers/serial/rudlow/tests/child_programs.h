#pragma once
// Programs a test runs beside it: a peer in Debian's Python (/usr/bin/python3, which has python3-pymodbus): started with a script
// and arguments, ready once it prints "READY"; terminated when the object goes. Its standard input is a
// pipe that closes with the object, so it also ends when the test dies.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qy::rudlow::test {

// Runs a program to its end with extra environment entries ("NAME=value"): its exit code (-1 when it
// did not exit normally) and what it printed on its standard output.
struct ProgramResult {
    int exitCode = -1;
    std::string output;
};
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);

class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // Waits for the "READY" line; false when the program ended or the deadline passed first.
    bool WaitReady(std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // What the program printed so far.
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int stdinWrite_ = -1;
    int stdoutRead_ = -1;
    std::string output_;
};

}  // namespace qy::rudlow::test
