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

#include "tests/program_run.h"

namespace qy::host::test {

namespace fs = std::filesystem;

using qy::test::Lines;
using qy::test::Outcome;
using qy::test::Quote;
using qy::test::Slurp;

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
        return qy::test::RunProgram(program, args, work_);
    }

    static Outcome Server(std::vector<std::string> args) {
        args.insert(args.begin(), "WZ Test");
        return Exec(QY_TEST_HOST, args);
    }

    static fs::path work_;
};

inline fs::path HostProgram::work_;

}  // namespace qy::host::test
