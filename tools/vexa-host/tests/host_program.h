#pragma once
// The command-line host as a person runs it: a registry file and a configuration database in a folder of
// their own, the simulation server registered and configured as the demo does, and each program run with
// its output, errors and exit code captured.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qy::host::test {

namespace fs = std::filesystem;

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

inline std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HostProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = fs::temp_directory_path() / ("yarrock-host-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        ::setenv("QY_REGISTRY", (work_ / "registry.reg").c_str(), 1);
        ::setenv("QY_WINDIR", work_.c_str(), 1);
        ASSERT_EQ(Exec(QY_TEST_HOST, {"register", QY_TEST_YARROCK}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {(work_ / "test.moxl").string()}).exit, 0);
        ASSERT_EQ(Exec(QY_TEST_DEMO_CONFIG, {}).exit, 0);
    }
    static void TearDownTestSuite() { fs::remove_all(work_); }

    static Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        std::string command = Quote(program);
        for (const std::string& arg : args) {
            command += " " + Quote(arg);
        }
        const fs::path out = work_ / "out.txt";
        const fs::path err = work_ / "err.txt";
        command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        Outcome run;
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }

    static Outcome Server(std::vector<std::string> args) {
        args.insert(args.begin(), "WZ Test");
        return Exec(QY_TEST_HOST, args);
    }

    static fs::path work_;
};

inline fs::path HostProgram::work_;

}  // namespace qy::host::test
