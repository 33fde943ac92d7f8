#pragma once
// The GE library's dialogs and entry points on a configuration database and a GEF_CFG.INI of the test's own
// (QY_WINDIR is the test's private folder): the serial libraries' dialog fixture with the library's identity,
// its dialogs listing the ports through its own GetCommResourceList, and the settings file read and written
// behind the library's back as whole text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/framework/list_queries.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/vendor/durnholtcfg/gef_library.h"

namespace qy::durnholtcfg::testing {

using cfg::testing::Strings;

class GefTest : public cfg::testing::DialogTest {
protected:
    GefTest() : DialogTest(GefIdentity(), [this](cfg::CommResourceLister) { return GefDialogs(Ports()); }) {}

    void SetUp() override {
        windows_ = dir_.path() + "/windows";
        std::filesystem::create_directories(windows_);
        ::setenv("QY_WINDIR", windows_.c_str(), 1);
        DialogTest::SetUp();
    }

    // The device dialog's port list: the library's GetCommResourceList, repairs and all.
    cfg::CommResourceLister Ports() {
        return [this] { return ListedPorts(*app_); };
    }

    std::string IniPath() const { return windows_ + "/gef_cfg.ini"; }
    // The whole file; empty when there is none.
    std::string Ini() const {
        std::ifstream in(IniPath());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void SetIni(const std::string& text) const { std::ofstream(IniPath()) << text; }
    // A folder where the file should be: every read finds nothing and every write fails.
    void MakeIniUnwritable() const {
        std::filesystem::remove(IniPath());
        std::filesystem::create_directories(IniPath());
    }

    std::string windows_;
};

}  // namespace qy::durnholtcfg::testing
