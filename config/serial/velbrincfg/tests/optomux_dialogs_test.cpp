// Velbrincfg's device and item dialogs through the scripted host on a real configuration database:
// defaults, lists, refusals with their messages, the fields written, stored values corrected with one
// message each, legacy byte settings rewritten, rename, cancel, and the faults mended (a resource list
// that cannot be read, resources matched whole, a device of neither type).
#include <gtest/gtest.h>

#include "config/framework/dialog/record_values.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/framework/comm_settings.h"
#include "config/serial/velbrincfg/optomux_comm_dialog.h"
#include "config/serial/velbrincfg/optomux_device_dialog.h"
#include "config/serial/velbrincfg/optomux_item_dialog.h"
#include "config/serial/velbrincfg/velbrin_library.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::velbrincfg {
namespace {

using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using cfg::testing::Strings;
using cfg::testing::Typing;
using moxl::testing::ByteArray;

// Puts device rows with matching settings and protocol text into the test database. The match
// matters: the item dialog takes its module list from Device Type and its data type from the
// protocol text, so a mixed row would fit neither device type.
class OptomuxDialogTest : public cfg::testing::DialogTest {
protected:
    OptomuxDialogTest() : DialogTest(VelbrinIdentity(), VelbrinDialogs) {}

    void AddDigital(const std::string& name = "Unit") {
        AddDevice(name, "COM1", "1", cfg::TextVariant("Retry Count=2;Device Type=0").get(), "Digital");
    }
    void AddAnalog(const std::string& name = "Unit") {
        AddDevice(name, "COM1", "1", cfg::TextVariant("Retry Count=2;Device Type=1").get(), "Analog");
    }
};

// ---- communication resource ----

TEST_F(OptomuxDialogTest, ANewResourceHasTheDefaultsAndStoresAFixedLine) {
    COptomuxCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "Optomux Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "New Serial Resource");
    EXPECT_EQ(host_.Text(comm_control::kPort), "COM1");
    EXPECT_EQ(host_.Text(comm_control::kBaudRate), "9600");
    EXPECT_EQ(host_.Text(comm_control::kTimeout), "1000");
    EXPECT_EQ(host_.Entries(comm_control::kBaudRate).size(), 9u);
    EXPECT_EQ(host_.ToolTip(comm_control::kTimeout), "Timeout in milliseconds for communication transaction.");
    host_.Select(comm_control::kBaudRate, "115200");
    // 2^31 - 1, the largest timeout accepted, has to pass through the dialog and the parser
    // without wrapping or being cut.
    host_.Type(comm_control::kTimeout, "2147483647");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(),
              (Strings{"New Serial Resource=Port=COM1;BaudRate=115200;Parity=0;Databits=8;Stopbits=0;Timeout=2147483647"}));
    cfg::CommSettings read;
    ASSERT_TRUE(cfg::ParseCommSettings("Port=COM1;BaudRate=115200;Parity=0;Databits=8;Stopbits=0;Timeout=2147483647", read));
    EXPECT_EQ(read.timeout, 2147483647);
}

TEST_F(OptomuxDialogTest, ResourceRefusals) {
    struct Case {
        int control;
        const char* value;
        const char* message;
    };
    // 2147483648 is one past the limit and 4294967295 would become -1 in a signed 32-bit field;
    // both have to be refused, not wrapped. The last case empties the name.
    for (const Case& c : {Case{comm_control::kTimeout, "4294967295", "The specified timeout is invalid.\nValid range is 0 to 2147483647"},
                          Case{comm_control::kTimeout, "2147483648", "The specified timeout is invalid.\nValid range is 0 to 2147483647"},
                          Case{comm_control::kName, "", "A name must be specified"}}) {
        SCOPED_TRACE(c.value);
        // A new dialog for each case leaves one bad value among the defaults, so exactly one
        // message is expected.
        COptomuxCommDlg dialog(Library(), Db());
        EXPECT_EQ(RefusedTexts(dialog, Typing(c.control, c.value)), (Strings{c.message}));
    }
    // A refused OK must not leave a row behind, not even a partial one.
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(OptomuxDialogTest, StoredResourceValuesAreRepairedWithOneNoticeEach) {
    // Each entry holds a stored string, the expected notices in order and the row expected
    // afterwards. Valid fields survive a repair: 14400 becomes 9600 while COM2 and the timeout of
    // 500 stay. An unreadable string gets one notice for the whole, not one per field, and all the
    // defaults.
    ExpectReopenedResources<COptomuxCommDlg>({
        // A device path: the check's COMn rule does not apply, nothing is repaired.
        {"Port=/dev/ttyUSB0;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=500", {},
         "R=Port=/dev/ttyUSB0;BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=500"},
        {"Port=COM2;BaudRate=14400;Parity=0;Databits=8;Stopbits=0;Timeout=500",
         {"The baud rate specified in the resource string is invalid.  Using 9600."},
         "R=Port=COM2;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=500"},
        {"Port=COM3;BaudRate=300;Parity=2;Databits=7;Stopbits=0;Timeout=10",
         {"The parity specified in the resource string is invalid.  Using no parity.",
          "The data bits specified in the resource string is invalid.  Using 8 data bits."},
         "R=Port=COM3;BaudRate=300;Parity=0;Databits=8;Stopbits=0;Timeout=10"},
        {"garbage", {"The resource string specified in the MOXL is invalid.  Using default values"},
         "R=Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000"},
    });
}

// ---- device ----

TEST_F(OptomuxDialogTest, ANewDeviceHasTheDefaultsAndStoresTheSettingsTheServerReads) {
    // Added in reverse order, so the expected list shows sorting and the preselected resource is
    // the first of the sorted names.
    AddResource("Line B", "x");
    AddResource("Line A", "x");
    COptomuxDeviceDlg dialog(Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "Optomux Device Configuration");
    EXPECT_EQ(host_.Entries(device_control::kResource), (Strings{"Line A", "Line B"}));
    EXPECT_EQ(host_.Text(device_control::kResource), "Line A");
    EXPECT_EQ(host_.Entries(device_control::kType), (Strings{"Digital", "Analog"}));
    EXPECT_EQ(host_.Text(device_control::kName), "New Device");
    EXPECT_EQ(host_.Text(device_control::kAddress), "0");
    EXPECT_EQ(host_.Text(device_control::kType), "Digital");
    EXPECT_EQ(host_.Text(device_control::kRetries), "0");
    EXPECT_EQ(host_.ToolTip(device_control::kRetries), "Number of times to retry on error");
    host_.Select(device_control::kType, "Analog");
    // 255 and 10 are the upper ends of their ranges; the refusal test below tries 256 and 11.
    host_.Type(device_control::kAddress, "255");
    host_.Type(device_control::kRetries, "10");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(DeviceRows(), (Strings{"New Device|Line A|255|Analog|1000|Retry Count=10;Device Type=1"}));
    optomux::OptomuxDeviceSettings read;
    ASSERT_TRUE(optomux::ParseOptomuxDeviceSettings("Retry Count=10;Device Type=1", read));
    EXPECT_EQ(read, (optomux::OptomuxDeviceSettings{10, 1}));
}

TEST_F(OptomuxDialogTest, DeviceValuesTheCheckRefusesShowTheirMessageAndWriteNothing) {
    struct Case {
        int control;
        const char* value;
        const char* message;
    };
    // 11 and 256 are the first values past their ranges. "1a" has to be refused as a whole, not
    // read as 1 up to the letter.
    for (const Case& c : {Case{device_control::kRetries, "11", "The retry count specified is invalid.\nValid range is 0 to 10"},
                          Case{device_control::kAddress, "256", "The address specified is invalid.\nValid range is 0 to 255"},
                          Case{device_control::kAddress, "1a", "The address specified is invalid.\nValid range is 0 to 255"},
                          Case{device_control::kName, "", "A name must be specified"}}) {
        SCOPED_TRACE(c.value);
        COptomuxDeviceDlg dialog(Library(), Db(), Lister());
        EXPECT_EQ(RefusedTexts(dialog, Typing(c.control, c.value)), (Strings{c.message}));
    }
    EXPECT_TRUE(DeviceRows().empty());
}

TEST_F(OptomuxDialogTest, StoredDeviceValuesAreCorrectedWithOneMessageEach) {
    AddResource("COM1", "x");
    // This name is the beginning of the other resource's name, so a prefix match could select COM1
    // instead.
    AddResource("COM", "x");
    // Three faults in one row: 300 is over 255, 12 retries are over 10 and the protocol text is
    // empty. Device Type=0 does not fill in for the missing text, so the type is corrected with a
    // message of its own.
    AddDevice("Unit", "COM", "300", cfg::TextVariant("Retry Count=12;Device Type=0").get(), "");
    COptomuxDeviceDlg dialog("Unit", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(BoxTexts(host_),
              (Strings{"The address specified in the MOXL is invalid.  Using 0.",
                       "The type specified in the MOXL is invalid.  Using Digital.",
                       "The retry count specified in the specific info string in the MOXL is invalid.  Using 0."}));
    // "COM" is its own resource, not the first one it begins.
    EXPECT_EQ(host_.Text(device_control::kResource), "COM");
    EXPECT_EQ(host_.Text(device_control::kAddress), "0");
    EXPECT_EQ(host_.Text(device_control::kType), "Digital");
    EXPECT_EQ(host_.Text(device_control::kRetries), "0");
}

TEST_F(OptomuxDialogTest, ADeviceWhoseResourceIsGoneOrWhoseSettingsAreUnknownOpensWithTheDefaults) {
    AddResource("COM2", "x");
    AddDevice("Unit", "COM9", "3", cfg::TextVariant("garbage").get(), "Analog");
    COptomuxDeviceDlg dialog("Unit", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(BoxTexts(host_), (Strings{"The specified comm resource name is invalid.  Using default.",
                                        "Unable to recognize Optomux Device, format!\r\nUsing default settings."}));
    EXPECT_EQ(host_.Text(device_control::kResource), "COM2");
    // Analog survives the unreadable settings because the type comes from the protocol column; the
    // retry count falls back to 0.
    EXPECT_EQ(host_.Text(device_control::kType), "Analog");
    host_.Type(device_control::kName, "Renamed");
    host_.ClickOk();
    // One row remains, under the new name, so the rename replaced the old row. The settings are
    // rebuilt as text, with Device Type=1 derived from Analog.
    EXPECT_EQ(DeviceRows(), (Strings{"Renamed|COM2|3|Analog|1000|Retry Count=0;Device Type=1"}));
}

TEST_F(OptomuxDialogTest, TheLegacyByteRecordIsRewrittenAsTextEvenWhenCancelled) {
    AddResource("COM1", "x");
    // Two little-endian 32-bit numbers: 7, 0, 0, 0 is a retry count of 7, and 1, 0, 0, 0 is device
    // type 1, Analog.
    AddDevice("Unit", "COM1", "4", ByteArray({7, 0, 0, 0, 1, 0, 0, 0}).get(), "Analog");
    COptomuxDeviceDlg dialog("Unit", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(host_.Text(device_control::kRetries), "7");
    host_.Cancel();
    EXPECT_EQ(dialog.Result(), cfg::kDialogCancelled);
    // The text replaced the bytes although the dialog was cancelled, so the rewrite does not wait
    // for OK. The fifth field is still 0, while a row saved with OK has 1000 there: nothing but
    // the settings changed.
    EXPECT_EQ(DeviceRows(), (Strings{"Unit|COM1|4|Analog|0|Retry Count=7;Device Type=1"}));
}

TEST_F(OptomuxDialogTest, AResourceListThatCannotBeReadEndsTheDialogWithThree) {
    AddDigital();
    // Throws when the dialog asks for the resources, which has to end it instead of showing an
    // empty list.
    auto failing = []() -> std::vector<std::string> { throw std::runtime_error("the resources could not be listed"); };
    COptomuxDeviceDlg added(Library(), Db(), failing);
    EXPECT_FALSE(host_.Open(added));
    EXPECT_EQ(added.Result(), cfg::kDialogUnreadable);
    COptomuxDeviceDlg edited("Unit", Library(), Db(), failing);
    EXPECT_FALSE(host_.Open(edited));
    EXPECT_EQ(edited.Result(), cfg::kDialogUnreadable);
    EXPECT_EQ(DeviceRows(), (Strings{"Unit|COM1|1|Digital|0|Retry Count=2;Device Type=0"}));
}

// ---- item ----

TEST(OptomuxModuleNames, CodesAndNamesMapBothWays) {
    EXPECT_EQ(COptomuxItemDlg::ModuleTypeFromName("Pulse Event Counter"), 3);
    EXPECT_EQ(COptomuxItemDlg::ModuleTypeFromName("Temperature"), 32);
    EXPECT_EQ(COptomuxItemDlg::ModuleTypeFromName("Other"), -1);
    // 37 is not in the tables; bit 0x20 alone makes it Temperature, whatever the probe.
    EXPECT_EQ(COptomuxItemDlg::ModuleNameFromType(37), "Temperature");
    EXPECT_EQ(COptomuxItemDlg::ModuleNameFromType(19), "Minimum Value");
    // 5 lacks that bit and has no entry, so the name is empty.
    EXPECT_EQ(COptomuxItemDlg::ModuleNameFromType(5), "");
}

TEST_F(OptomuxDialogTest, OnADigitalDeviceTheModuleTypesAndOptionsFollowTheChoice) {
    AddDigital();
    COptomuxItemDlg dialog("Unit", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Entries(item_control::kModule), (Strings{"Digital Input", "Digital Output", "Pulse Duration Counter",
                                                             "Pulse Event Counter", "Digital Latch"}));
    EXPECT_EQ(host_.Text(item_control::kModule), "Digital Input");
    EXPECT_EQ(host_.Text(item_control::kName), "New Item");
    EXPECT_EQ(host_.Text(item_control::kDevice), "Unit");
    EXPECT_FALSE(host_.Enabled(item_control::kDevice));
    EXPECT_EQ(host_.Text(item_control::kPosition), "0");
    EXPECT_EQ(host_.Text(item_control::kRate), "1000");
    EXPECT_TRUE(host_.Checked(item_control::kOnChange));
    // Digital Input has neither an option nor a probe, so all three controls have to be disabled
    // from the start, before any selection.
    EXPECT_FALSE(host_.Enabled(item_control::kClear));
    EXPECT_FALSE(host_.Enabled(item_control::kAverage));
    EXPECT_FALSE(host_.Enabled(item_control::kProbe));
    host_.Select(item_control::kModule, "Digital Latch");
    EXPECT_TRUE(host_.Enabled(item_control::kClear));
    // Ticks the option so that the change back to Digital Input has something to clear.
    host_.Click(item_control::kClear);
    host_.Select(item_control::kModule, "Digital Input");
    EXPECT_FALSE(host_.Enabled(item_control::kClear));
    EXPECT_FALSE(host_.Checked(item_control::kClear));
}

TEST_F(OptomuxDialogTest, ItemsAreWrittenWithTheirAddressTypeAndAccess) {
    struct Case {
        bool analog;
        const char* module;
        const char* probe;  // nullptr: none
        const char* position;
        int option;  // the check box to click, 0 for none
        const char* row;
        const char* address;
    };
    // The cases cover the forms AddressText can give. Type K is probe 5, so 32 + 5 gives 37, with
    // ":1" for averaging; Pulse Event Counter is 3, padded to "03", with ":1" for clear on read;
    // Analog Output, 17, and Digital Output, 1, take no option. The data types are VT_R4 for the
    // temperature, VT_I4 for the counter and the analog output, and VT_BOOL for the digital
    // output.
    for (const Case& c : {
             Case{true, "Temperature", "Type K Thermocouple (AD8/AD8T)", "3", item_control::kAverage,
                  "Unit|New Item|37:3:1|VT_R4|1|1000.0|-1|2", "37:3:1"},
             Case{false, "Pulse Event Counter", nullptr, "12", item_control::kClear,
                  "Unit|New Item|03:12:1|VT_I4|1|1000.0|-1|2", "03:12:1"},
             Case{true, "Analog Output", nullptr, "0", 0, "Unit|New Item|17:0|VT_I4|1|1000.0|-1|2", "17:0"},
             Case{false, "Digital Output", nullptr, "15", 0, "Unit|New Item|01:15|VT_BOOL|1|1000.0|-1|2", "01:15"},
         }) {
        SCOPED_TRACE(c.module);
        c.analog ? AddAnalog() : AddDigital();
        cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Item, true, "Unit");
        EXPECT_EQ(RunEntry(request,
                           [&](ui::ScriptedHost& h) {
                               h.Select(item_control::kModule, c.module);
                               // Selected after the module, since picking a module refills the
                               // probe list and resets its choice.
                               if (c.probe != nullptr) h.Select(item_control::kProbe, c.probe);
                               h.Type(item_control::kPosition, c.position);
                               if (c.option != 0) h.Click(c.option);
                               h.ClickOk();
                           }),
                  0u);
        EXPECT_EQ(ItemRows(), (Strings{c.row}));
        // The caller gets the address through CopyOut, which has to agree with the row.
        EXPECT_EQ(request.item.address, c.address);
        // Every case uses the same names, so the item and then its device are removed to let the
        // next case add them again.
        Db().Items().Delete("Velbrin", "Unit", "New Item");
        Db().Devices().Delete("Velbrin", "Unit");
    }
}

TEST_F(OptomuxDialogTest, ItemRefusals) {
    AddDigital();
    // 16 is one past the last digital position; 15 is accepted in the test above.
    for (const char* position : {"16", "99"}) {
        SCOPED_TRACE(position);
        COptomuxItemDlg dialog("Unit", Library(), Db());
        EXPECT_EQ(RefusedTexts(dialog, [&](ui::ScriptedHost& host) { host.Paste(item_control::kPosition, position); }),
                  (Strings{"The address specified in is invalid."}));
    }
    COptomuxItemDlg dialog("Unit", Library(), Db());
    ui::ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    // The exchange allows four characters for the position, so the fifth is dropped.
    host.Type(item_control::kPosition, "12345");
    EXPECT_EQ(host.Text(item_control::kPosition), "1234");
    EXPECT_TRUE(ItemRows().empty());
}

TEST_F(OptomuxDialogTest, AStoredItemOfTheWrongTypeIsCorrectedAndAnExistingItemRenamed) {
    AddDigital();
    // 19 is Minimum Value, an analog code, so a digital device refuses the type while position 4
    // is fine.
    AddItem("Unit", "Old", "19:4", "VT_I4", 1, 500.0);
    cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Item, false, "Unit", "Old");
    EXPECT_EQ(RunEntry(request,
                       [](ui::ScriptedHost& h) {
                           EXPECT_EQ(h.Text(item_control::kModule), "Digital Input");
                           EXPECT_EQ(h.Text(item_control::kPosition), "4");
                           EXPECT_EQ(h.Text(item_control::kRate), "500");
                           h.Type(item_control::kName, "New");
                           h.ClickOk();
                       }),
              0u);
    EXPECT_EQ(BoxTexts(host_), (Strings{"The type specified in the MOXL is invalid.  Using default."}));
    // Code 0 is Digital Input, written as "00", and position 4 is kept. The data type goes from
    // VT_I4 to VT_BOOL with the module; the rate of 500 and the on-change flag, shown as 0, stay
    // as stored.
    EXPECT_EQ(ItemRows(), (Strings{"Unit|New|00:4|VT_BOOL|1|500.0|0|2"}));
}

TEST_F(OptomuxDialogTest, AStoredTemperatureItemShowsItsProbe) {
    AddAnalog();
    // 36 - 32 = 4, the fifth probe, Type J; the final 1 is the averaging option.
    AddItem("Unit", "T", "36:2:1", "VT_R4");
    COptomuxItemDlg dialog("Unit", "T", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(item_control::kModule), "Temperature");
    EXPECT_EQ(host_.Text(item_control::kProbe), "Type J Thermocouple (AD5/AD5T)");
    EXPECT_TRUE(host_.Checked(item_control::kAverage));
    host_.ClickOk();
    // OK without a change has to store the same address. This fails if the probe is lost when its
    // list is refilled, which would give 32 instead of 36.
    EXPECT_EQ(ItemRows(), (Strings{"Unit|T|36:2:1|VT_R4|1|1000.0|0|2"}));
}

TEST_F(OptomuxDialogTest, AnItemOnADeviceOfNeitherTypeOpensWithoutLoopingAndIsRefused) {
    // Device type 2 can be parsed but is neither digital (0) nor analog (1), so FillLists hides
    // the module list and sets the type to -1.
    AddDevice("Odd", "COM1", "1", cfg::TextVariant("Retry Count=0;Device Type=2").get(), "Other");
    AddItem("Odd", "P", "00:1", "VT_BOOL");
    COptomuxItemDlg dialog("Odd", "P", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_FALSE(host_.Visible(item_control::kModule));
    EXPECT_EQ(host_.Boxes().size(), 2u);  // each correction tried once
    host_.ClickOk();
    // The refusal leaves the dialog open, as no choice in it could give this device a valid module
    // type.
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(host_.Boxes().back().text, "The type is invalid.");
}

TEST_F(OptomuxDialogTest, AnItemOfAMissingDeviceEndsWithThree) {
    // No device row named Nobody was added, so there is no device type to read and the dialog must
    // not open.
    COptomuxItemDlg dialog("Nobody", Library(), Db());
    EXPECT_FALSE(host_.Open(dialog));
    EXPECT_EQ(dialog.Result(), cfg::kDialogUnreadable);
}

}  // namespace
}  // namespace qy::velbrincfg
