#pragma once
// Runs custom actions through msi-run, one installation after another on one machine: a registry file and
// a drive root of the test's own, so every run (a process of its own) and the test see the same machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/zanfell/registry_routines.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "tests/program_run.h"

namespace zanfell::test {

// The module and the products of the tests' packages (tests/msipackage: TestPackage::Product).
inline const std::string kModule = "QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0";
inline const std::string kKeyId = "{5D7E0C11-2B3A-4C5D-9E6F-7A8B9C0D1E2F}";  // the ComponentId of ModKey
inline const std::string kAlpha = "{A1111111-2222-4333-8444-555555555555}";
inline const std::string kBeta = "{B2222222-2222-4333-8444-555555555555}";
inline const std::string kGamma = "{C3333333-2222-4333-8444-555555555555}";

class MsiRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = std::filesystem::path(::testing::TempDir()) /
                ("zanfell_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
        drives_ = work_ / "drives";
        std::filesystem::create_directories(drives_ / "c");
        qy::SetWindowsDriveRoot(drives_.string());
        registry_ = (work_ / "registry.reg").string();
        setenv("QY_REGISTRY", registry_.c_str(), 1);
        qy::UseRegistryFile(registry_);
    }
    void TearDown() override {
        qy::UseInMemoryRegistry();
        qy::SetWindowsDriveRoot("");
        unsetenv("QY_REGISTRY");
        std::filesystem::remove_all(work_);
    }
    // Runs the library's actions on the package with the extra options; the output lines, with the run's
    // exit status checked.
    std::vector<std::string> RunLibrary(const std::string& library, const std::string& package,
                                        const std::vector<std::string>& actions, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--library", library, "--package", package, "--drive-root", drives_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), actions.begin(), actions.end());
        const qy::test::Outcome run = qy::test::RunProgram(QY_MSI_RUN, args, work_);
        EXPECT_EQ(run.exit, 0) << run.err;
        qy::UseRegistryFile(registry_);  // read what the run left
        return qy::test::Lines(run.out);
    }
    std::string PackagePath(const std::string& name) const { return (work_ / (name + ".qypkg")).string(); }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // A line holds text somewhere (log lines name fields that an earlier message may have left set or not).
    static bool HasPart(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(prefix, 0) == 0;
        }));
    }
    static std::string Value(const std::string& key, const std::string& name, HKEY root = HKEY_LOCAL_MACHINE) {
        std::string text;
        return RegReadString(root, key, name, text) == kRegOk ? text : "<none>";
    }
    static long Number(const std::string& key, const std::string& name) {
        DWORD n = 0;
        return RegReadDWORD(HKEY_LOCAL_MACHINE, key, name, n) == kRegOk ? static_cast<long>(n) : -1;
    }

    std::filesystem::path work_;
    std::filesystem::path drives_;
    std::string registry_;
};

}  // namespace zanfell::test
