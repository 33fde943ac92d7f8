#pragma once
// Where a test lets the Applicom code find the stand-ins: a folder on PATH (a plain-name load), or the
// Applicom folder of the registry as a Windows path under a drive root of the test's own. Restores PATH, the
// drive root and an empty in-memory registry when it goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/process.h"
#include "platform/win32/registry.h"

namespace qy::applicom::test {

class ApplicomPaths {
public:
    ApplicomPaths()
        : oldPath_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : ""),
          root_(std::filesystem::path(::testing::TempDir()) / ("applicom_drives_" + std::to_string(::getpid()))) {
        qy::UseInMemoryRegistry();
        std::filesystem::create_directories(root_);
        qy::SetWindowsDriveRoot(root_.string());
        ::setenv("PATH", "/nonexistent", 1);
    }
    ~ApplicomPaths() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        qy::SetWindowsDriveRoot("");
        qy::UseInMemoryRegistry();
        std::filesystem::remove_all(root_);
    }
    ApplicomPaths(const ApplicomPaths&) = delete;
    ApplicomPaths& operator=(const ApplicomPaths&) = delete;

    void OnPath(const std::string& folder) { ::setenv("PATH", ("/nonexistent:" + folder).c_str(), 1); }
    void OffPath() { ::setenv("PATH", "/nonexistent", 1); }

    // "C:\<windowsFolder>" holds links, named in another letter case, to every file of folder; the registry's
    // "Path" names it.
    void AsApplicomFolder(const std::string& folder, const std::string& windowsFolder = "Program Files\\APPLICOM") {
        std::filesystem::path linkDir = root_ / "c";
        std::string part;
        for (char c : windowsFolder + "\\") {
            if (c != '\\') {
                part += c;
                continue;
            }
            linkDir /= part;
            part.clear();
        }
        std::filesystem::create_directories(linkDir);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
            std::filesystem::create_symlink(entry.path(), linkDir / name);
        }
        ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\APPLICOM\\SYSTEM", "Path", "C:\\" + windowsFolder), 0);
    }

private:
    std::string oldPath_;
    std::filesystem::path root_;
};

}  // namespace qy::applicom::test
