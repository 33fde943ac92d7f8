// libfarrendelcfg.so as the configuration utility meets it: its exports resolved by name (the three that
// are not supported, the procedure mask, the dialogs before RegisterServer), and the qy-config program
// registering it and adding a resource, a device and two items through its dialogs, read back from the
// database file byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/framework/config_api.h"
#include "framework/api/server_registry_keys.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/scripted_host.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"
#include "tests/program_run.h"

namespace qy::farrendelcfg {
namespace {

namespace fs = std::filesystem;

using Strings = std::vector<std::string>;
using qy::test::Outcome;

template <class F>
F Export(HMODULE library, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(library, name));
}

TEST(FarrendelLibrary, ItsExportsAnswerAsTheConfigurationUtilityExpects) {
    UseInMemoryRegistry();
    ui::ScriptedHost host;
    host.SetScript([](ui::ScriptedHost& h) { h.ClickOk(); });
    HMODULE library = LoadLibrary(QY_FARRENDELCFG_LIBRARY);
    ASSERT_NE(library, nullptr);
    auto editServer = Export<PFNCFG_EditServer>(library, "EditServer");
    ASSERT_NE(editServer, nullptr);
    EXPECT_EQ(editServer(), kConfigNotSupported);
    for (const char* name : {"DuplicateCommResource", "DuplicateDevice"}) {
        auto call = Export<PFNCFG_DuplicateDevice>(library, name);
        ASSERT_NE(call, nullptr) << name;
        EXPECT_EQ(call("MB1"), kConfigNotSupported) << name;
    }
    DWORD mask = 0;
    EXPECT_EQ(Export<PFNCFG_GetSupportedProcedures>(library, "GetSupportedProcedures")(&mask), 0u);
    EXPECT_EQ(mask, 0x5FFBCu);
    // Before RegisterServer every dialog entry point answers 1 and shows nothing.
    char name[kConfigNameBufferSize] = "MB1";
    char item[kConfigNameBufferSize] = "I";
    VARIANT attributes;
    VariantInit(&attributes);
    EXPECT_EQ(Export<PFNCFG_RegisterCommResource>(library, "RegisterCommResource")(name), kConfigNotConnected);
    EXPECT_EQ(Export<PFNCFG_EditDevice>(library, "EditDevice")(name), kConfigNotConnected);
    EXPECT_EQ(Export<PFNCFG_RegisterItem>(library, "RegisterItem")(name, item, &attributes), kConfigNotConnected);
    EXPECT_EQ(attributes.vt, VT_EMPTY);
    EXPECT_STREQ(name, "MB1");
    EXPECT_TRUE(host.Boxes().empty());
    // Self-registration names the module under the server's key.
    EXPECT_EQ(Export<PFNCFG_DllRegisterServer>(library, "DllRegisterServer")(), S_OK);
    std::string registered;
    RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\Modbus Plus", "Configuration", registered);
    EXPECT_EQ(registered, QY_FARRENDELCFG_LIBRARY);
    FreeLibrary(library);
}

class FarrendelQyConfig : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("farrendelcfg-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        registry_ = (work_ / "registry.reg").string();
        ::setenv("QY_REGISTRY", registry_.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        database_ = (work_ / "config.moxl").string();
        ASSERT_EQ(Exec(QY_MOXL_CREATE, {database_}).exit, 0);
        const Outcome registered = Exec(QY_QY_CONFIG, {"register", QY_FARRENDELCFG_LIBRARY});
        ASSERT_EQ(registered.exit, 0) << registered.err;
    }
    void TearDown() override { fs::remove_all(work_); }

    Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }
    // A "Modbus Plus" command of qy-config with each value set by its control's label, then OK.
    Outcome Dialog(std::vector<std::string> args, const std::vector<std::string>& values) {
        args.insert(args.begin(), "Modbus Plus");
        for (const std::string& value : values) {
            args.push_back("--set");
            args.push_back(value);
        }
        args.push_back("--ok");
        return Exec(QY_QY_CONFIG, args);
    }
    Strings Rows(const std::string& sql) { return moxl::testing::FileProbe(database_).Column(sql); }

    fs::path work_;
    std::string registry_;
    std::string database_;
};

TEST_F(FarrendelQyConfig, AddsAResourceADeviceAndItemsThroughTheDialogs) {
    const Outcome resource = Dialog({"register-resource"}, {"Adapter Name=MB1", "Adapter Number=1"});
    ASSERT_EQ(resource.exit, 0) << resource.err;
    EXPECT_EQ(resource.out, "MB1\n");
    const Outcome device = Dialog({"register-device"}, {"Device Name=PLC", "Transaction Path=DM.12", "Retry Count=3",
                                                        "Timeout (msec)=2000", "Max. Byte Transfer=200",
                                                        "Advise Rate (msec)=500"});
    ASSERT_EQ(device.exit, 0) << device.err;
    EXPECT_EQ(device.out, "PLC\n");
    const Outcome holding = Dialog({"register-item", "PLC"}, {"Item Name=Level", "Reference=4X HReg",
                                                              "Data Type=4-byte Real", "Address=100", "Item Count=2"});
    ASSERT_EQ(holding.exit, 0) << holding.err;
    EXPECT_EQ(holding.out, "PLC\tLevel\t4:99\tVT_R4\t2\t1\t1000\n");
    const Outcome coil = Dialog({"register-item", "PLC"}, {"Item Name=Pump", "Reference=0X Coil", "Data Type=Boolean",
                                                           "Address=17", "On data change=no"});
    ASSERT_EQ(coil.exit, 0) << coil.err;
    EXPECT_EQ(coil.out, "PLC\tPump\t0:16\tVT_BOOL\t1\t0\t1000\n");

    EXPECT_EQ(Rows("SELECT \"resource name\" || '|' || type || '|' || typeof(settings) || ':' || settings "
                   "FROM \"generic resources\""),
              (Strings{"MB1|Modbus Plus|text:Adapter Number=1"}));
    EXPECT_EQ(Rows("SELECT \"device name\" || '|' || server || '|' || \"comm resource\" || '|' || address || '|' || "
                   "rate || '|' || \"device flag 1\" || \"device flag 2\" || '|' || typeof(settings) || ':' || "
                   "settings FROM devices"),
              (Strings{"PLC|Modbus Plus|MB1|DM.12|500|00|"
                       "text:Reg Width=2;Retry Count=3;Timeout=2000;Max Transfer=200;"}));
    EXPECT_EQ(Rows("SELECT \"item name\" || '|' || address || '|' || \"native data type\" || '|' || count || '|' || "
                   "rate || '|' || \"on data change\" || '|' || access || '|' || coalesce(\"bit count\", 'none') "
                   "FROM items ORDER BY \"item name\""),
              (Strings{"Level|4:99|VT_R4|2|1000.0|-1|2|none", "Pump|0:16|VT_BOOL|1|1000.0|0|2|1"}));

    // What a dialog refuses is said on the error stream and nothing is written.
    const Outcome wide = Dialog({"register-device"}, {"Device Name=Wide", "Register Width=4"});
    EXPECT_EQ(wide.exit, 1);
    EXPECT_NE(wide.err.find("The selected register width is not yet supported."), std::string::npos) << wide.err;
    const Outcome large = Dialog({"register-item", "PLC"}, {"Item Name=Block", "Item Count=101"});
    EXPECT_EQ(large.exit, 1);
    EXPECT_NE(large.err.find("more bytes than the slave device supports"), std::string::npos) << large.err;
    EXPECT_EQ(Rows("SELECT count(*) FROM devices"), (Strings{"1"}));
    EXPECT_EQ(Rows("SELECT count(*) FROM items"), (Strings{"2"}));
}

}  // namespace
}  // namespace qy::farrendelcfg
