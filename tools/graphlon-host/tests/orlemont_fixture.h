#pragma once
// graphlon-host with Orlemont as a person runs it: a registry file and a configuration database made by
// moxl-create in a folder of their own, and each run's output, errors and exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace qy::graphlonhost::test {

namespace fs = std::filesystem;
using qy::test::Lines;
using qy::test::Outcome;

class OrlemontHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = fs::temp_directory_path() / ("graphlon-host-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        UseRegistry(work_ / "registry.reg");
        ::setenv("QY_WINDIR", work_.c_str(), 1);
        ASSERT_EQ(Exec(QY_TEST_MOXL_CREATE, {(work_ / "test.moxl").string()}).exit, 0);
    }
    static void TearDownTestSuite() { fs::remove_all(work_); }
    void TearDown() override { UseRegistry(work_ / "registry.reg"); }

    static void UseRegistry(const fs::path& file) { ::setenv("QY_REGISTRY", file.c_str(), 1); }

    static Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }

    // graphlon-host (or a program of its kind) with the library (Orlemont unless named) and the steps,
    // separated by ";" as on its command line.
    static Outcome Host(const std::vector<std::vector<std::string>>& steps, const std::string& library = QY_TEST_ORLEMONT,
                        const std::string& program = QY_TEST_GRAPHLON_HOST) {
        std::vector<std::string> args{library};
        for (const auto& step : steps) {
            if (args.size() > 1) args.push_back(";");
            args.insert(args.end(), step.begin(), step.end());
        }
        return Exec(program, args);
    }

    // The output lines of a run that must have gone through.
    static std::vector<std::string> HostLines(const std::vector<std::vector<std::string>>& steps) {
        const Outcome run = Host(steps);
        EXPECT_EQ(run.exit, 0) << run.err;
        return Lines(run.out);
    }

    static fs::path work_;
};

inline fs::path OrlemontHost::work_;

}  // namespace qy::graphlonhost::test
