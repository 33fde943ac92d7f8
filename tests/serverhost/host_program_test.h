#pragma once
// The command-line programs as a person runs them, over a server's test host: the server registered in a
// registry file (so a child process sees it), and a program (`vexa-host`, `qy-config`) run with arguments,
// its output and exit code captured. HostTest is a server's SerialHostTest fixture; QY_VEXA_HOST, where the
// test program defines it, names the host program.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "tests/program_run.h"

namespace qy::test {

struct ProgramResult {
    int exitCode = -1;
    std::string output;
};

template <class HostTest>
class HostProgramTest : public HostTest {
protected:
    void UseRegistry() override {
        registry_ = this->dir_.File("registry.reg");
        UseRegistryFile(registry_);
    }
    void TearDown() override {
        HostTest::TearDown();
        UseInMemoryRegistry();
    }

    // program with args on this test's registry file, its standard output and error together.
    ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
        std::string command = "QY_REGISTRY=" + Quote(registry_) + " " + Quote(program);
        for (const std::string& arg : args) command += " " + Quote(arg);
        command += " 2>&1 </dev/null";
        ProgramResult result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) result.output += chunk.data();
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
#ifdef QY_VEXA_HOST
    // vexa-host with args.
    ProgramResult Host(const std::vector<std::string>& args) { return Run(QY_VEXA_HOST, args); }
#endif

    std::string registry_;
};

}  // namespace qy::test
