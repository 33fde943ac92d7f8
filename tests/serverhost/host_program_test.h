#pragma once
// The host program as a person runs it, over a server's test host: the server registered in a registry
// file (so a child process sees it), and `vexa-host` run with arguments, its output and exit code captured.
// HostTest is a server's SerialHostTest fixture; QY_VEXA_HOST names the host program.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/registry.h"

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

    // vexa-host with args (each single-quoted for the shell), its standard output and error together.
    ProgramResult Host(const std::vector<std::string>& args) {
        std::string command = "QY_REGISTRY='" + registry_ + "' '" + QY_VEXA_HOST + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " 2>&1";
        ProgramResult result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) result.output += chunk.data();
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    std::string registry_;
};

}  // namespace qy::test
