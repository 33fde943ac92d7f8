// Durnholtcfg's entry points on a configuration database and a GEF_CFG.INI of the test's own: every write
// the library makes to the file, as (rows, file before, operation, file after); the two list queries and
// what they hand out; deletions that fail; the answers before RegisterServer; what the dialog entry points
// hand out after OK and after Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "config/framework/config_api.h"
#include "config/framework/dialog/record_values.h"
#include "config/framework/duplicate_item.h"
#include "config/framework/query_rows.h"
#include "config/framework/record_operations.h"
#include "config/framework/server_registration.h"
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"
#include "config/vendor/durnholtcfg/gef_device_dialog.h"
#include "config/vendor/durnholtcfg/gef_item_dialog.h"
#include "config/vendor/durnholtcfg/tests/gef_fixture.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::durnholtcfg {
namespace {

using cfg::testing::Strings;
using ui::ScriptedHost;

// Tops up the fixture with seeding helpers and public accessors. The table's operations are free
// functions and lambdas that take a GefLibraryTest&, so they cannot reach the fixture's protected
// app_, host_ and path_ except through these accessors.
class GefLibraryTest : public testing::GefTest {
public:
    // For the cases' operations.
    cfg::CConfigLibApp& App() { return *app_; }
    ScriptedHost& Host() { return host_; }
    const std::string& DatabasePath() const { return path_; }

protected:
    void AddPort(const std::string& name) { AddResource(name, "TCPIP_ETH"); }
    // Puts the device on ETH1 whether or not a port row of that name exists; several cases rely on
    // that. The address may be empty, which gives the device list a row with nothing to copy.
    void AddGeDevice(const std::string& name, const std::string& address) {
        AddDevice(name, "ETH1", address, cfg::TextVariant("").get(), "Series 90-70");
        // SetRate names no row and works on the selected one, so the new device is selected first;
        // FALSE picks an existing row instead of creating one.
        Db().Devices().Select(FALSE, kServerName, name);
        Db().Devices().SetRate(1000);
    }
    // Every port, device and item of the server gone, for the next case.
    void ClearRows() {
        // Rows returns the finished list of names before the first deletion, so the loop does not
        // walk a result it is changing. Ports are deleted straight from the table, without the
        // library's entry point.
        for (const std::string& port : Rows("SELECT \"resource name\" FROM \"generic resources\"")) {
            Db().GenericResource().Delete(port, kServerName);
        }
        // Devices go through the library, whose UnRegisterDevice also drops the device's section
        // from the settings file. A case must therefore write its starting file after this, not
        // before.
        for (const std::string& device : Rows("SELECT \"device name\" FROM devices")) {
            ASSERT_EQ(cfg::UnRegisterDevice(App(), device.c_str()), 0u);
        }
    }

    // Fields of the rows a list query handed out, "a|b" per row.
    static Strings Fields(const VARIANT& rows) {
        Strings out;
        LONG fields = 0;
        if ((rows.vt & VT_ARRAY) != 0) {
            LONG upper = 0;
            SafeArrayGetUBound(rows.parray, 1, &upper);
            fields = upper + 1;
        }
        for (LONG row = 0; row < cfg::RowCount(rows); ++row) {
            std::string text;
            for (LONG field = 0; field < fields; ++field) {
                text += (field > 0 ? "|" : "") + cfg::FieldText(rows, field, row);
            }
            out.push_back(text);
        }
        return out;
    }
};

// Rows the case starts from: ports (each with its row only), devices "name=address" on ETH1, and item I of
// device PLC.
struct Rows {
    Strings ports = {};
    Strings devices = {};
    // Needs PLC among the devices, since the item is added under that name.
    bool item = false;
};

// One line of the table: the rows and the text before are the starting state, operation is run
// once, and its result and the whole file are compared. The comparison is by exact text, so the
// order of sections and keys counts too.
struct FileCase {
    const char* what;
    Rows rows;
    std::string before;
    std::function<DWORD(GefLibraryTest&)> operation;
    DWORD result;
    std::string after;
};

// Declared ahead because the table names them as operations; they are defined below it.
DWORD ListPorts(GefLibraryTest& t);
DWORD ListDevices(GefLibraryTest& t);

// Runs all cases in one fixture, one after another, so each starts by clearing the rows and
// replacing the file that the previous one left.
TEST_F(GefLibraryTest, EveryWriteToTheSettingsFile) {
    // A section that belongs to no port or device. It stands beside the others in many cases to
    // show that an operation leaves the rest of the file alone.
    const std::string timeouts = "[HCT_Timeout]\nCONNECT_TIMEOUT=3000\n";
    // The expected texts show where a write lands. A section that is rebuilt is taken out and
    // added at the end with its one key: [ETH3] loses PORT=COM4 and moves behind the time-outs,
    // after the new [ETH1], while [ETH2] has a TYPE already and keeps both its place and its
    // VME_PORT.
    const std::vector<FileCase> cases{
        {"a new port", {}, timeouts,
         [](GefLibraryTest& t) {
             // The script is set before the call because the dialog opens and closes inside the
             // entry point. Only the name is typed; the TYPE line in the file comes from the
             // library.
             t.Host().SetScript([](ScriptedHost& h) {
                 h.Type(comm_control::kName, "ETH1");
                 h.ClickOk();
             });
             char name[kConfigNameBufferSize] = {};
             return cfg::RegisterCommResource(t.App(), name);
         },
         0, timeouts + "[ETH1]\nTYPE=TCPIP_ETH\n"},
        {"a renamed port", {{"A"}}, "[A]\nTYPE=TCPIP_ETH\nPORT=COM1\n" + timeouts,
         [](GefLibraryTest& t) {
             // The rename does not carry the old section over: [A] goes with its PORT=COM1, and
             // [B] is added at the end with TYPE alone.
             t.Host().SetScript([](ScriptedHost& h) {
                 h.Type(comm_control::kName, "B");
                 h.ClickOk();
             });
             char name[kConfigNameBufferSize] = "A";
             return cfg::EditCommResource(t.App(), name);
         },
         0, timeouts + "[B]\nTYPE=TCPIP_ETH\n"},
        {"a new device", {{"ETH1"}}, "[ETH1]\nTYPE=TCPIP_ETH\n",
         [](GefLibraryTest& t) {
             t.Host().SetScript([](ScriptedHost& h) {
                 h.Type(device_control::kName, "PLC");
                 h.Type(device_control::kAddress, "10.0.0.7");
                 h.ClickOk();
             });
             // The caller may pass null for the name: the device is registered all the same and
             // the answer is 0.
             return cfg::RegisterDevice(t.App(), nullptr);
         },
         0, "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=10.0.0.7\n"},
        {"a renamed device", {{"ETH1"}, {"D1=10.0.0.1"}},
         "[ETH1]\nTYPE=TCPIP_ETH\n[D1]\nIP_ADDR=10.0.0.1\nSNP_ID=X\n[D2]\nNSAP=01\n",
         [](GefLibraryTest& t) {
             t.Host().SetScript([](ScriptedHost& h) {
                 h.Type(device_control::kName, "D2");
                 h.ClickOk();
             });
             char name[kConfigNameBufferSize] = "D1";
             return cfg::EditDevice(t.App(), name);
         },
         0, "[ETH1]\nTYPE=TCPIP_ETH\n[D2]\nNSAP=01\nIP_ADDR=10.0.0.1\n"},
        {"the port list gives a port without TYPE its section", {{"ETH1", "ETH2", "ETH3"}},
         "[ETH2]\nTYPE=VME_PORT\n[ETH3]\nPORT=COM4\n" + timeouts, ListPorts, 0,
         "[ETH2]\nTYPE=VME_PORT\n" + timeouts + "[ETH1]\nTYPE=TCPIP_ETH\n[ETH3]\nTYPE=TCPIP_ETH\n"},
        {"the device list writes a missing IP_ADDR from the row", {{}, {"D1=10.0.0.1", "D2=", "D3=10.0.0.3"}},
         "[D1]\nSNP_ID=X\n[D3]\nIP_ADDR=1.1.1.1\n", ListDevices, 0,
         "[D3]\nIP_ADDR=1.1.1.1\n[D1]\nIP_ADDR=10.0.0.1\n[D2]\nIP_ADDR=\n"},
        {"the lists pass the time-out section over", {{"HCT_Timeout"}, {"hct_timeout=1.2.3.4"}}, timeouts,
         [](GefLibraryTest& t) { return ListPorts(t) + ListDevices(t); }, 0, timeouts},
        {"the lists leave a section holding both kinds' names as it is", {{"P", "Q"}, {"P=1.1.1.1", "Q=2.2.2.2"}},
         "[P]\nIP_ADDR=9.9.9.9\n[Q]\nTYPE=TCPIP_ETH\n",
         [](GefLibraryTest& t) { return ListPorts(t) + ListDevices(t) + ListPorts(t); }, 0,
         "[P]\nIP_ADDR=9.9.9.9\n[Q]\nTYPE=TCPIP_ETH\n"},
        {"an unregistered port", {{"ETH1"}}, "[ETH1]\nTYPE=TCPIP_ETH\nPORT=COM1\n" + timeouts,
         [](GefLibraryTest& t) { return cfg::UnRegisterCommResource(t.App(), "ETH1"); }, 0, timeouts},
        {"an unregistered device", {{}, {"PLC=1.2.3.4"}}, "[PLC]\nIP_ADDR=1.2.3.4\n" + timeouts,
         [](GefLibraryTest& t) { return cfg::UnRegisterDevice(t.App(), "PLC"); }, 0, timeouts},
        {"an unregistered port whose section is a device's too", {{"P"}, {"P=1.2.3.4"}},
         "[P]\nTYPE=TCPIP_ETH\nIP_ADDR=1.2.3.4\n",
         [](GefLibraryTest& t) { return cfg::UnRegisterCommResource(t.App(), "P"); }, 0, "[P]\nIP_ADDR=1.2.3.4\n"},
        {"an unregistered port named as the time-out section", {{"HCT_TIMEOUT"}}, timeouts,
         [](GefLibraryTest& t) { return cfg::UnRegisterCommResource(t.App(), "HCT_TIMEOUT"); }, 0, timeouts},
        {"an unregistered item", {{}, {"PLC=1.2.3.4"}, true}, "[PLC]\nIP_ADDR=1.2.3.4\n",
         [](GefLibraryTest& t) { return cfg::UnRegisterItem(t.App(), "PLC", "I"); }, 0, "[PLC]\nIP_ADDR=1.2.3.4\n"},
        {"a duplicated item", {{}, {"PLC=1.2.3.4"}, true}, "[PLC]\nIP_ADDR=1.2.3.4\n",
         [](GefLibraryTest& t) { return cfg::DuplicateItem(t.App(), "PLC", "I", 2); }, 0, "[PLC]\nIP_ADDR=1.2.3.4\n"},
        {"an unregister whose delete raises", {}, "[NONE]\nTYPE=TCPIP_ETH\n[GONE]\nIP_ADDR=1.2.3.4\n",
         [](GefLibraryTest& t) {
             // The case has no rows, so both names are unknown to the database. Each call has to
             // fail for the sum to reach twice kConfigDatabaseFailure, and both sections stay
             // because the file is not touched when the delete fails.
             return cfg::UnRegisterCommResource(t.App(), "NONE") + cfg::UnRegisterDevice(t.App(), "GONE");
         },
         2 * kConfigDatabaseFailure, "[NONE]\nTYPE=TCPIP_ETH\n[GONE]\nIP_ADDR=1.2.3.4\n"},
        // Last: the server's row goes.
        {"an unregistered server", {{"ETH1"}, {"PLC=1.2.3.4"}}, "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=1.2.3.4\n",
         [](GefLibraryTest& t) {
             // Removing the server does not clean the file: the sections of its port and its
             // device both stay.
             return cfg::RegisterServer(t.App(), t.DatabasePath().c_str()) + cfg::UnRegisterServer(t.App());
         },
         0,
         "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=1.2.3.4\n"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearRows();
        for (const std::string& port : c.rows.ports) AddPort(port);
        for (const std::string& device : c.rows.devices) {
            const std::size_t eq = device.find('=');
            AddGeDevice(device.substr(0, eq), device.substr(eq + 1));
        }
        if (c.rows.item) AddItem("PLC", "I", "%R:1", "VT_UI2");
        // Comes after the rows, since clearing them edits the file. The write replaces the old
        // text completely, so nothing of the previous case is left.
        SetIni(c.before);
        EXPECT_EQ(c.operation(*this), c.result);
        EXPECT_EQ(Ini(), c.after);
    }
}

// Drops the rows it receives: the cases look only at the answer and at what listing did to the
// file.
DWORD ListPorts(GefLibraryTest& t) {
    ComVariant rows;
    return cfg::GetCommResourceList(t.App(), &rows.get());
}

DWORD ListDevices(GefLibraryTest& t) {
    ComVariant rows;
    return cfg::GetDeviceList(t.App(), &rows.get());
}

// Pins the columns a client sees. The port's type and the device's port, model and rate are in the
// rows too but must not appear in the lists.
TEST_F(GefLibraryTest, TheDeviceListHandsOutNameAndAddressAndThePortListTheName) {
    AddPort("ETH1");
    AddGeDevice("PLC", "10.0.0.1");
    ComVariant ports;
    ComVariant devices;
    ASSERT_EQ(cfg::GetCommResourceList(App(), &ports.get()), 0u);
    ASSERT_EQ(cfg::GetDeviceList(App(), &devices.get()), 0u);
    EXPECT_EQ(Fields(ports.get()), (Strings{"ETH1"}));
    EXPECT_EQ(Fields(devices.get()), (Strings{"PLC|10.0.0.1"}));
}

// Neither name has a section, so both lists have a repair to write, and the folder in the file's
// place makes that write fail. The failure has to reach the caller, not be swallowed in favour of
// a list that could still be read from the database.
TEST_F(GefLibraryTest, AListWhoseRepairCannotBeWrittenFailsAndLeavesTheOutputAlone) {
    AddPort("ETH1");
    AddGeDevice("PLC", "10.0.0.1");
    MakeIniUnwritable();
    for (const auto list : {&cfg::GetCommResourceList, &cfg::GetDeviceList}) {
        ComVariant rows;
        // A value the list would never produce: replacing it or merely clearing it would both show
        // below.
        rows.Receive()->vt = VT_I4;
        rows.get().lVal = 7;
        EXPECT_EQ(list(App(), &rows.get()), kConfigDatabaseFailure);
        EXPECT_EQ(rows.vt(), VT_I4);
        EXPECT_EQ(rows.get().lVal, 7);
    }
}

TEST_F(GefLibraryTest, EveryEntryPointAnswers1BeforeRegisterServer) {
    // An app of its own on which RegisterServer is not called, used in place of the fixture's
    // app_. Its port lister returns an empty list, so it needs no database either.
    cfg::CConfigLibApp app(GefIdentity(), OpenLibraryDialogs(GefDialogs([] { return std::vector<std::string>{}; })));
    // The section carries the same name as the buffer passed to the calls, so an unregister that
    // got as far as the file would remove it and show in the comparison.
    const std::string before = "[ETH1]\nPORT=COM1\n";
    SetIni(before);
    char name[kConfigNameBufferSize] = "ETH1";
    char item[kConfigNameBufferSize] = "I";
    ComVariant rows;
    const std::vector<std::pair<const char*, std::function<DWORD()>>> calls{
        {"RegisterCommResource", [&] { return cfg::RegisterCommResource(app, name); }},
        {"EditCommResource", [&] { return cfg::EditCommResource(app, name); }},
        {"UnRegisterCommResource", [&] { return cfg::UnRegisterCommResource(app, name); }},
        {"RegisterDevice", [&] { return cfg::RegisterDevice(app, name); }},
        {"EditDevice", [&] { return cfg::EditDevice(app, name); }},
        {"UnRegisterDevice", [&] { return cfg::UnRegisterDevice(app, name); }},
        {"RegisterItem", [&] { return cfg::RegisterItem(app, name, item, &rows.get()); }},
        {"EditItem", [&] { return cfg::EditItem(app, name, item, &rows.get()); }},
        {"GetCommResourceList", [&] { return cfg::GetCommResourceList(app, &rows.get()); }},
        {"GetDeviceList", [&] { return cfg::GetDeviceList(app, &rows.get()); }},
    };
    // File and output are checked after each call, so a failure is traced to the entry point that
    // caused it.
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), kConfigNotConnected);
        EXPECT_EQ(Ini(), before);
        EXPECT_EQ(rows.vt(), VT_EMPTY);
    }
    // The refusal is told by the return value alone: the caller's name is left as it was and no
    // message box is shown.
    EXPECT_STREQ(name, "ETH1");
    EXPECT_EQ(host_.Boxes().size(), 0u);
}

TEST_F(GefLibraryTest, RegisterItemHandsOutTheAttributesWithOnDataChangeAs1) {
    // The device is input and must come back unchanged; the item buffer starts empty and receives
    // the typed name.
    char device[kConfigNameBufferSize] = "PLC";
    char item[kConfigNameBufferSize] = {};
    ComVariant attributes;
    host_.SetScript([](ScriptedHost& h) {
        h.Type(item_control::kName, "Level");
        h.Select(item_control::kAccessData, "%I");
        h.Click(item_control::kBit);
        h.Type(item_control::kOffset, "17");
        h.Select(item_control::kDataType, "Boolean");
        h.Type(item_control::kCount, "8");
        h.ClickOk();
    });
    ASSERT_EQ(cfg::RegisterItem(App(), device, item, &attributes.get()), 0u);
    EXPECT_STREQ(item, "Level");
    EXPECT_STREQ(device, "PLC");
    ASSERT_EQ(attributes.vt(), VT_ARRAY | VT_VARIANT);
    const auto element = [&](LONG i) {
        ComVariant value;
        // The array has two dimensions but a single row: the first index stays 0 and the second
        // picks the attribute.
        const LONG at[] = {0, i};
        EXPECT_EQ(SafeArrayGetElement(attributes.get().parray, at, value.Receive()), S_OK);
        return value;
    };
    // The address is put together from three controls: area %I, the Bit choice and offset 17 give
    // "%I:BIT:17".
    EXPECT_EQ(BstrToUtf8(element(0).get().bstrVal), "%I:BIT:17");
    EXPECT_EQ(BstrToUtf8(element(1).get().bstrVal), "VT_BOOL");
    EXPECT_EQ(element(2).get().lVal, 8);
    const ComVariant onChange = element(3);
    EXPECT_EQ(onChange.vt(), VT_BOOL);
    // The flag is typed VT_BOOL but holds 1, not the usual VARIANT_TRUE, which is -1. Code that
    // normalises it would break this expectation.
    EXPECT_EQ(onChange.get().boolVal, 1);
    // The script types no rate, so this is the value the dialog opened with, handed out as a
    // double.
    EXPECT_EQ(element(4).get().dblVal, 1000.0);
}

TEST_F(GefLibraryTest, RegisterServerLeavesTheLegacySerialResourcesAlone) {
    // Inserted by plain SQL, with no matching row among the generic resources.
    moxl::testing::FileProbe(DatabasePath())
        .Execute("INSERT INTO serial (\"resource name\", port, \"baud rate\", parity, \"data bits\", \"stop bits\", "
                 "timeout) VALUES ('ETH1', 'COM1', 19200, 2, 7, 1, 500)");
    AddGeDevice("PLC", "1.2.3.4");  // on ETH1
    ASSERT_EQ(cfg::RegisterServer(App(), DatabasePath().c_str()), 0u);
    EXPECT_EQ(Rows("SELECT \"resource name\" FROM serial"), (Strings{"ETH1"}));
    // No port row is made for ETH1, although the serial table holds that name and device PLC
    // refers to it.
    EXPECT_EQ(ResourceRows(), Strings{});
}

TEST_F(GefLibraryTest, CancelHandsNothingOut) {
    AddPort("ETH1");
    AddGeDevice("PLC", "1.2.3.4");
    AddItem("PLC", "I", "%R:1", "VT_UI2");
    // Both sections are complete on purpose. The device dialog lists the ports through
    // GetCommResourceList, which would add a missing TYPE even if the user then cancels, and the
    // last check would fail for that reason.
    SetIni("[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=1.2.3.4\n");
    // Gives entry points with different parameters one signature; each lambda ignores the
    // arguments its call does not take.
    struct Case {
        const char* what;
        std::function<DWORD(char* name, char* item, VARIANT* attributes)> call;
    };
    for (const Case& c : {
             Case{"RegisterCommResource",
                  [&](char* n, char*, VARIANT*) { return cfg::RegisterCommResource(App(), n); }},
             Case{"EditCommResource", [&](char* n, char*, VARIANT*) { return cfg::EditCommResource(App(), n); }},
             Case{"RegisterDevice", [&](char* n, char*, VARIANT*) { return cfg::RegisterDevice(App(), n); }},
             Case{"EditDevice", [&](char* n, char*, VARIANT*) { return cfg::EditDevice(App(), n); }},
             Case{"RegisterItem", [&](char* n, char* i, VARIANT* a) { return cfg::RegisterItem(App(), n, i, a); }},
             Case{"EditItem", [&](char* n, char* i, VARIANT* a) { return cfg::EditItem(App(), n, i, a); }},
         }) {
        SCOPED_TRACE(c.what);
        // The label decides the input: one containing "Comm" gets the port name ETH1, the others
        // the device name PLC. Changing a label can therefore change what is tested.
        const bool port = std::strstr(c.what, "Comm") != nullptr;
        char name[kConfigNameBufferSize] = {};
        std::strcpy(name, port ? "ETH1" : "PLC");
        char item[kConfigNameBufferSize] = "I";
        ComVariant attributes;
        // A type other than VT_EMPTY, so that clearing the output on Cancel would be noticed as
        // well as filling it.
        attributes.Receive()->vt = VT_I4;
        host_.SetScript([](ScriptedHost& h) { h.Cancel(); });
        EXPECT_EQ(c.call(name, item, &attributes.get()), kConfigCancelled);
        EXPECT_STREQ(name, port ? "ETH1" : "PLC");
        EXPECT_STREQ(item, "I");
        EXPECT_EQ(attributes.vt(), VT_I4);
    }
    // Checked once after all the calls: a row or section written by one of them would still be
    // there.
    EXPECT_EQ(ResourceRows(), (Strings{"ETH1=TCPIP_ETH"}));
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|ETH1|1.2.3.4|Series 90-70|1000|"}));
    EXPECT_EQ(Ini(), "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=1.2.3.4\n");
}

}  // namespace
}  // namespace qy::durnholtcfg
