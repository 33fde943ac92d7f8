#pragma once
// Wenlowcfg's dialogs and entry points on a configuration database of the test's own, with the dtl32.dll
// stand-in (loaded by its path, so it is the file the library's bare-name load finds) set up through its
// control exports: drivers "AB_ETH-1" and "AB_DF1-1" unless a test sets others.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/dialog/comm_resource_names.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/vendor/wenlowcfg/ab_device_dialog.h"
#include "config/vendor/wenlowcfg/ab_item_dialog.h"
#include "config/vendor/wenlowcfg/rslinx_drivers.h"
#include "config/vendor/wenlowcfg/wenlow_library.h"
#include "platform/dtl32/dtl32_control.h"
#include "platform/win32/library.h"

namespace qy::wenlowcfg::testing {

using cfg::testing::Strings;

class WenlowTest : public cfg::testing::DialogTest {
protected:
    WenlowTest()
        : DialogTest(WenlowIdentity(), [this](cfg::CommResourceLister) {
              return WenlowDialogs([] { return DriverNames(); }, Devices());
          }) {}

    void SetUp() override {
        module_ = LoadLibrary(QY_DTL32_PATH);
        ASSERT_NE(module_, nullptr) << QY_DTL32_PATH;
        ASSERT_TRUE(control_.Bind(module_));
        control_.Reset();
        SetDrivers({"AB_ETH-1", "AB_DF1-1"});
        DialogTest::SetUp();
    }
    void TearDown() override {
        DialogTest::TearDown();
        if (module_ != nullptr) {
            control_.Reset();
            FreeLibrary(module_);
        }
    }

    void SetDrivers(const Strings& names) {
        std::vector<const char*> texts;
        for (const std::string& name : names) texts.push_back(name.c_str());
        ASSERT_EQ(control_.SetDrivers(texts.data(), static_cast<int>(texts.size())), 0);
    }
    // A resource row of another server's type.
    void WriteResourceRowOf(const std::string& name, const std::string& type) {
        Db().GenericResource().Select(TRUE, name, type);
        Db().GenericResource().SetType(type);
    }
    DeviceLister Devices() {
        return [this] { return cfg::ServerDeviceNames(*app_); };
    }
    std::unique_ptr<CABDeviceDlg> Device(const std::string& name = {}) {
        return std::make_unique<CABDeviceDlg>(Library(), Db(), [] { return DriverNames(); },
                                              name.empty() ? std::nullopt : std::optional<std::string>(name));
    }
    std::unique_ptr<CABItemDlg> Item(const std::string& device, const std::string& name = {},
                                     DeviceLister devices = {}) {
        return std::make_unique<CABItemDlg>(Library(), Db(), devices ? devices : Devices(), device,
                                            name.empty() ? std::nullopt : std::optional<std::string>(name));
    }
    // A device of the server as another tool would store it.
    void AddAbDevice(const std::string& name, const std::string& driver, const std::string& address,
                     const std::string& type, const VARIANT& settings) {
        AddDevice(name, driver, address, settings, type);
    }
    // "device|name|address|native type|count|rate|on change|access|data type|options" of every item.
    Strings StoredItems() const {
        return Rows("SELECT device || '|' || \"item name\" || '|' || address || '|' || \"native data type\" || '|' || "
                    "count || '|' || coalesce(rate, 'NULL') || '|' || \"on data change\" || '|' || access || '|' || "
                    "\"data type\" || '|' || coalesce(options, 'NULL') FROM items ORDER BY device, \"item name\"");
    }
    // "name|driver|address|protocol|rate|flag 1|flag 2|settings" of every device.
    Strings StoredDevices() const {
        return Rows("SELECT \"device name\" || '|' || \"comm resource\" || '|' || address || '|' || protocol || '|' "
                    "|| rate || '|' || \"device flag 1\" || '|' || \"device flag 2\" || '|' || "
                    "coalesce(settings, 'NULL') FROM devices ORDER BY \"device name\"");
    }

    HMODULE module_ = nullptr;
    Dtl32Control control_;
};

}  // namespace qy::wenlowcfg::testing
