#pragma once
// The host fixture of the Applicom server's tests: the servers' host (tests/serverhost) bound to Sarnet, whose
// resource rows hold the Applicom settings text, with the Applicom.dll stand-in and the item-syntax libraries
// found by their plain names (their folder first on PATH). The fixture holds the same stand-in file the
// server loads, through its control interface (Control): boards set up and memory read from the board's side,
// statuses injected, calls recorded; reset when first held and when let go. While the fixture holds it, a
// plain-name load in this process finds that file whatever PATH says (as a loaded module is found by its
// name): a test of where the server finds the library lets it go first (DropControl).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/applicom/applicom_control.h"
#include "platform/win32/library.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"
#include "tests/serverhost/unit_host.h"

namespace qy::sarnet::test {

using namespace qy::test::host_names;

inline constexpr const char* kServer = "Applicom";

// A resource of board's database (mode 0), and a device on it.
inline ResourceDef LocalResource(const std::string& name, int board) {
    return {name, applicom::FormatApplicomResourceParams({board, 0, 255, 0})};
}
inline DeviceDef LocalDevice(const std::string& name, const std::string& resource) {
    return {name, "", resource, "Mode=0;Syntax=0"};
}

// A resource of a board's channel in image mode with its protocol, and a device for a piece of equipment on it.
inline ResourceDef ImageResource(const std::string& name, int board, int channel, int protocol) {
    return {name, applicom::FormatApplicomResourceParams({board, channel, protocol, 1})};
}
inline DeviceDef ImageDevice(const std::string& name, const std::string& resource, const std::string& equipment,
                             int syntax = 0) {
    return {name, equipment, resource, "Mode=1;Syntax=" + std::to_string(syntax)};
}

class SarnetHostTest : public qy::test::SerialHostTest {
protected:
    SarnetHostTest() : SerialHostTest({kServer, QY_SARNET_PATH, "", qy::test::LineForm::Verbatim}) {}

    void SetUp() override {
        oldPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        UseStandIns(QY_APPLICOM_DIR);
        SerialHostTest::SetUp();
        Results::Get().Clear();
    }
    void TearDown() override {
        SerialHostTest::TearDown();
        DropControl();
        SetWindowsDriveRoot("");
        ::setenv("PATH", oldPath_.c_str(), 1);
    }

    // The stand-in's controls, the file held from the first call until DropControl or the tear-down.
    ApplicomControl& Control() {
        if (module_ == nullptr) {
            module_ = LoadLibrary((std::string(QY_APPLICOM_DIR) + "/Applicom.dll").c_str());
            EXPECT_NE(module_, nullptr);
            EXPECT_TRUE(module_ != nullptr && control_.Bind(module_));
            if (control_.Reset != nullptr) control_.Reset();
        }
        return control_;
    }
    void DropControl() {
        if (module_ == nullptr) return;
        control_.Reset();
        FreeLibrary(module_);
        module_ = nullptr;
        control_ = {};
    }

    // The folder whose libraries a plain-name load finds (empty: none).
    void UseStandIns(const std::string& folder) {
        ::setenv("PATH", ((folder.empty() ? std::string("/nonexistent") : folder) + ":/nonexistent").c_str(), 1);
    }
    // The registry's Applicom folder, "C:\Applicom", holding links to every file of folder under the test's
    // own drive root.
    void UseApplicomFolder(const std::string& folder) {
        const std::filesystem::path root = std::filesystem::path(dir_.path()) / "drives";
        std::filesystem::create_directories(root / "c" / "Applicom");
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::create_symlink(entry.path(), root / "c" / "Applicom" / entry.path().filename());
        SetWindowsDriveRoot(root.string());
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\APPLICOM\\SYSTEM", "Path", "C:\\Applicom"), 0);
    }

    DWORD AsyncCompletion() {
        DWORD completion = 0;
        EXPECT_EQ(api().CreateAsynchCBCompletion(&Results::Record, &completion), 0u);
        return completion;
    }

    ApplicomControl control_;
    HMODULE module_ = nullptr;
    std::string oldPath_;
};

}  // namespace qy::sarnet::test
