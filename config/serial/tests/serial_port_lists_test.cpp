// The port list of every serial library's resource dialog, opened through the library's dialog entry as the
// configuration utility opens it, on a machine whose serial devices are a folder of stand-ins: the list
// offers COM1-COM9 and then each device by its path, and the path picked is what the resource row holds.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/serial/baskelcfg/baskel_library.h"
#include "config/serial/baskelcfg/omron_comm_dialog.h"
#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/hollendcfg_library.h"
#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"
#include "config/serial/kembrelcfg/kembrelcfg_library.h"
#include "config/serial/quarnelcfg/quarnelcfg_library.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_library.h"
#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/velbrin_library.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/registry.h"
#include "platform/win32/serial_devices.h"

namespace qy::cfg::testing {
namespace {

// A library's resource dialog: its identity and dialogs, the port list's control, the name a new resource
// is given, and the settings text of the dialog's defaults on a port ("<before><port><after>").
struct SerialLibrary {
    const char* what;
    ConfigLibraryIdentity (*identity)();
    DialogsOf dialogs;
    int portControl;
    const char* name;
    const char* before;
    const char* after;
};

void PrintTo(const SerialLibrary& library, std::ostream* out) { *out << library.what; }

const std::vector<SerialLibrary>& Libraries() {
    static const std::vector<SerialLibrary> libraries = {
        {"baskel", baskelcfg::BaskelIdentity, baskelcfg::BaskelDialogs, baskelcfg::comm_control::kPort,
         "New Resource", "Port=", ";BaudRate=9600;Parity=2;Databits=7;Stopbits=2;Timeout=1000"},
        {"hollend", hollend::HollendcfgIdentity,
         [](CommResourceLister) { return hollend::HollendcfgDialogs(&TheConfigLibApp); }, hollend::kPort,
         "New Resource", "Port=", ";BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000"},
        {"kembrel", kembrel::KembrelcfgIdentity,
         [](CommResourceLister) { return kembrel::KembrelcfgDialogs(&TheConfigLibApp); }, kembrel::kPort,
         "New Resource", "Port=", ";BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000"},
        {"quarnel", quarnel::QuarnelcfgIdentity,
         [](CommResourceLister) { return quarnel::QuarnelcfgDialogs(&TheConfigLibApp); }, quarnel::kPort,
         "New Resource", "Port=", ";BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0"},
        {"rudlow", rudlow::RudlowIdentity,
         [](CommResourceLister) {
             return LibraryDialogs{NamedRecordFactory<rudlow::CModbusCommDlg>(&ConfigDatabase::GenericResource), {}, {}};
         },
         rudlow::kCommPort, "New Resource", "Port=", ";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000"},
        {"torwick", torwickcfg::TorwickIdentity, torwickcfg::TorwickDialogs, torwickcfg::comm_control::kPort,
         "New Resource", "", ":9600:Even:8:2"},
        {"velbrin", velbrincfg::VelbrinIdentity, velbrincfg::VelbrinDialogs, velbrincfg::comm_control::kPort,
         "New Serial Resource", "Port=", ";BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000"},
    };
    return libraries;
}

class SerialPortListTest : public DialogTest, public ::testing::WithParamInterface<SerialLibrary> {
protected:
    SerialPortListTest() : DialogTest(GetParam().identity(), GetParam().dialogs) {}

    void SetUp() override {
        DialogTest::SetUp();
        // The machine's devices are stand-ins in a folder of the test's own, which a registry file presents.
        std::filesystem::create_directories(devices_);
        for (const char* name : {"ttyUSB0", "ttyACM1"}) std::ofstream(devices_ + "/" + name).put('\n');
        UseSerialDeviceFolder(devices_);
        UseRegistryFile(dir_.File("registry.reg"));
        ASSERT_EQ(moxl::RegisterClasses(), S_OK);
    }
    void TearDown() override {
        UseInMemoryRegistry();
        UseSerialDeviceFolder("");
        DialogTest::TearDown();
    }

    // The resource dialog for a new resource (name empty) or the one named: the port list's entries and the
    // port shown when it opened, then the entry equal to `pick` picked (none when empty) and OK clicked.
    struct Seen {
        Strings entries;
        std::string port;
    };
    Seen PickPort(const std::string& name, const std::string& pick) {
        const int port = GetParam().portControl;
        Seen seen;
        RecordDialogRequest request = Request(RecordKind::CommResource, name.empty(), {}, name);
        const DWORD result = RunEntry(request, [&](ui::ScriptedHost& host) {
            seen.entries = host.Entries(port);
            seen.port = host.Text(port);
            if (!pick.empty()) host.Select(port, pick);
            host.ClickOk();
        });
        EXPECT_EQ(result, 0u) << host_.Failure();
        return seen;
    }
    std::string Settings(const std::string& port) const { return GetParam().before + port + GetParam().after; }
    std::string Row(const std::string& port) const { return GetParam().name + ("=" + Settings(port)); }

    const std::string devices_ = dir_.File("dev");
};

TEST_P(SerialPortListTest, OffersTheMachinesDevicesByPathAndStoresThePickedOneAsItIs) {
    const std::string usb = devices_ + "/ttyUSB0", acm = devices_ + "/ttyACM1";
    const Strings offered{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", usb, acm};

    const Seen added = PickPort("", usb);
    EXPECT_EQ(added.entries, offered);
    EXPECT_EQ(added.port, "COM1");
    EXPECT_EQ(ResourceRows(), (Strings{Row(usb)}));

    // Edited, the stored device is the one entry selected, not offered twice, and another is stored as picked.
    const Seen edited = PickPort(GetParam().name, acm);
    EXPECT_EQ(edited.entries, offered);
    EXPECT_EQ(edited.port, usb);
    EXPECT_EQ(ResourceRows(), (Strings{Row(acm)}));

    // A stored path that differs from an offered one only in letter case names another file: it is offered
    // and kept as it is, not taken for the device.
    const std::string upper = devices_ + "/TTYACM1";
    AddResource("Upper", Settings(upper));
    const Seen kept = PickPort("Upper", "");
    Strings withUpper = offered;
    withUpper.push_back(upper);
    EXPECT_EQ(kept.entries, withUpper);
    EXPECT_EQ(kept.port, upper);
    EXPECT_EQ(ResourceRows(), (Strings{Row(acm), "Upper=" + Settings(upper)}));
}

INSTANTIATE_TEST_SUITE_P(EverySerialLibrary, SerialPortListTest, ::testing::ValuesIn(Libraries()),
                         [](const ::testing::TestParamInfo<SerialLibrary>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qy::cfg::testing
