// Baskelcfg's device and item dialogs through the scripted host on a real configuration database:
// defaults, lists, refusals with their messages, the fields written, stored values corrected with one
// message each, the legacy byte record rewritten, rename, cancel, and the faults mended (a resource list
// that cannot be read, resources matched whole, the rate checked in milliseconds).
#include <gtest/gtest.h>

#include "config/framework/dialog/record_values.h"
#include "config/serial/baskelcfg/baskel_library.h"
#include "config/serial/baskelcfg/omron_comm_dialog.h"
#include "config/serial/baskelcfg/omron_device_dialog.h"
#include "config/serial/baskelcfg/omron_item_dialog.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/baskel/protocol/hostlink_device_settings.h"

namespace qy::baskelcfg {
namespace {

using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using cfg::testing::Strings;
using cfg::testing::Typing;
using moxl::testing::ByteArray;

// Ties the shared dialog fixture to this library's identity and dialog table, so that the helpers
// find the rows of the right server.
class OmronDialogTest : public cfg::testing::DialogTest {
protected:
    OmronDialogTest() : DialogTest(BaskelIdentity(), BaskelDialogs) {}
};

// ---- communication resource ----

TEST_F(OmronDialogTest, ANewResourceHasTheDefaultsAndStoresTheChosenLine) {
    COmronCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "Baskel Host Link Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "New Resource");
    EXPECT_EQ(host_.Text(comm_control::kBaudRate), "9600");
    EXPECT_TRUE(host_.Checked(comm_control::kParityEven));
    EXPECT_TRUE(host_.Checked(comm_control::kDataSeven));
    EXPECT_TRUE(host_.Checked(comm_control::kStopTwo));
    EXPECT_EQ(host_.Text(comm_control::kTimeout), "1000");
    EXPECT_EQ(host_.ToolTip(comm_control::kParityOdd), "Parity for communications with device");
    host_.Type(comm_control::kName, "Line");
    host_.Select(comm_control::kPort, "COM4");
    host_.Select(comm_control::kBaudRate, "38400");
    host_.Click(comm_control::kParityNone);
    host_.Click(comm_control::kDataEight);
    host_.Click(comm_control::kStopOne);
    host_.ClickOk();
    // Shows how the choices are coded in the text: no parity is 0 and one stop bit is 0, while
    // data bits are stored as their number. The timeout was not touched and keeps its default of
    // 1000.
    EXPECT_EQ(ResourceRows(), (Strings{"Line=Port=COM4;BaudRate=38400;Parity=0;Databits=8;Stopbits=0;Timeout=1000"}));
}

TEST_F(OmronDialogTest, ResourceRefusals) {
    // The first value is one above the largest signed 32-bit number; the second would turn into -1
    // if it were narrowed without a check.
    for (const char* timeout : {"2147483648", "4294967295"}) {
        COmronCommDlg dialog(Library(), Db());
        // The expected text is the data exchange's own range message, so the value is stopped
        // before the dialog's serial check sees it.
        EXPECT_EQ(RefusedTexts(dialog, Typing(comm_control::kTimeout, timeout)),
                  (Strings{ui::RangeText("0", "2147483647", true)}));
    }
    COmronCommDlg dialog(Library(), Db());
    const ui::ScriptedHost::Box box =
        cfg::testing::OnlyBox(cfg::testing::RefusedBoxes(dialog, Typing(comm_control::kName, "")));
    EXPECT_EQ(box.text, "A name must be specified in the name field.");
    EXPECT_EQ(box.type, ui::MB_ICONWARNING);
    EXPECT_TRUE(ResourceRows().empty());
    // Calls the check directly with the default settings and a timeout of -1, to pin the code 6
    // for a negative timeout.
    EXPECT_EQ(CheckOmronSerialSettings({"COM1", 9600, 2, 7, 2, -1}), 6);
}

// Each case gives the stored text, the messages expected on opening and the row afterwards. A
// refused value is replaced alone: 57600 baud becomes 9600 while port, parity and timeout stay. In
// the third case parity, stop bits and timeout are each corrected with a message, and 300 baud is
// kept. A text with fields missing is given up as a whole and without a message, so even its COM2
// turns into COM1.
TEST_F(OmronDialogTest, StoredResourceValuesAreRepairedAndAnUnparsableTextGivesTheDefaults) {
    ExpectReopenedResources<COmronCommDlg>({
        // A device path: the check's COMn rule does not apply, nothing is repaired.
        {"Port=/dev/ttyACM0;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=500", {},
         "R=Port=/dev/ttyACM0;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=500"},
        {"Port=COM2;BaudRate=57600;Parity=2;Databits=7;Stopbits=2;Timeout=500",
         {"The baud rate specified in the resource string is invalid.  Using 9600."},
         "R=Port=COM2;BaudRate=9600;Parity=2;Databits=7;Stopbits=2;Timeout=500"},
        {"Port=COM2;BaudRate=300;Parity=3;Databits=8;Stopbits=1;Timeout=-4",
         {"The parity specified in the resource string is invalid.  Using even parity.",
          "The stop bits specified in the resource string is invalid.  Using 2 stop bit.",
          "The timeout specified in the resource string is invalid.  Using 1000 msec."},
         "R=Port=COM2;BaudRate=300;Parity=2;Databits=8;Stopbits=2;Timeout=1000"},
        {"Port=COM2;BaudRate=300", {}, "R=Port=COM1;BaudRate=9600;Parity=2;Databits=7;Stopbits=2;Timeout=1000"},
    });
}

// ---- device ----

TEST_F(OmronDialogTest, ANewDeviceHasTheDefaultsAndWritesTheFieldsTheServerReads) {
    // Added in reverse, so the list expected below shows that the entries do not simply follow the
    // order of insertion.
    AddResource("COM2", "x");
    AddResource("COM1", "x");
    COmronDeviceDlg dialog(Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "Baskel Host Link Device Configuration");
    EXPECT_EQ(host_.Entries(device_control::kResource), (Strings{"COM1", "COM2"}));
    EXPECT_EQ(host_.Entries(device_control::kModel),
              (Strings{"C200HS", "C200H", "C20", "CQM1", "CVM1", "Other", "No initialization"}));
    EXPECT_EQ(host_.Text(device_control::kName), "New Device");
    EXPECT_EQ(host_.Text(device_control::kUnit), "0");
    EXPECT_EQ(host_.Text(device_control::kMaxTransfer), "25");
    EXPECT_EQ(host_.Text(device_control::kModel), "C200HS");
    EXPECT_EQ(host_.ToolTip(device_control::kMaxTransfer), "The maximum number of items that the server will batch");
    // 31 is the highest unit number accepted; the refusal test below tries 32.
    host_.Type(device_control::kUnit, "31");
    host_.Select(device_control::kModel, "CQM1");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    // No resource was selected, so the first entry, COM1, is the one stored.
    EXPECT_EQ(DeviceRows(), (Strings{"New Device|COM1|31|CQM1|1000|Max Transfer=25"}));
    // Reads the written text back with the server's parser, which ties the dialog's format to what
    // the server understands.
    EXPECT_EQ(hostlink::ParseOmronDeviceSettings("Max Transfer=25"), 25);
}

TEST_F(OmronDialogTest, DeviceRefusals) {
    struct Case {
        int control;
        const char* value;
        const char* message;
    };
    // The numbers are each one past the top of their range, 31 and 9999, so a limit that is off by
    // one would let them through.
    for (const Case& c : {Case{device_control::kUnit, "32", "The address specified is invalid.\nValid range is 0 to 31"},
                          Case{device_control::kMaxTransfer, "10000",
                               "The maximum transfer specified is invalid.\nValid range is 0 to 9999"},
                          Case{device_control::kName, "", "A name must be specified in the name field."}}) {
        SCOPED_TRACE(c.value);
        COmronDeviceDlg dialog(Library(), Db(), Lister());
        EXPECT_EQ(RefusedTexts(dialog, Typing(c.control, c.value)), (Strings{c.message}));
    }
    // Checked after all the cases: a refused dialog must leave no row behind.
    EXPECT_TRUE(DeviceRows().empty());
}

TEST_F(OmronDialogTest, StoredDeviceValuesAreCorrectedAndTheResourceMatchedWhole) {
    // "COM" is the beginning of "COM1", so a search by prefix could pick the wrong resource for
    // the device stored below.
    AddResource("COM1", "x");
    AddResource("COM", "x");
    // Three values are bad at once: unit 40 is above 31, 12000 is above 9999, and "other" differs
    // from the list's "Other" by its capital, which is enough for the model to be refused.
    AddDevice("PLC", "COM", "40", cfg::TextVariant("Max Transfer=12000").get(), "other");
    COmronDeviceDlg dialog("PLC", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    // One message for each bad value, in the order unit, model, maximum transfer. The resource
    // "COM" exists and so causes none.
    EXPECT_EQ(BoxTexts(host_), (Strings{"The address specified is invalid.  Using default.",
                                        "The type specified is invalid.  Using default.",
                                        "The maximum transfer specified is invalid.  Using default."}));
    EXPECT_EQ(host_.Text(device_control::kResource), "COM");
    EXPECT_EQ(host_.Text(device_control::kModel), "C200HS");
    host_.Type(device_control::kName, "PLC 2");
    host_.ClickOk();
    // One row is left after the new name is stored: the rename replaces "PLC" and does not add a
    // second device. The corrected values 0, C200HS and 25 are written with it.
    EXPECT_EQ(DeviceRows(), (Strings{"PLC 2|COM|0|C200HS|1000|Max Transfer=25"}));
}

TEST_F(OmronDialogTest, AStoredModelIsSelectedExactlyAndAMissingResourceIsReported) {
    AddResource("COM1", "x");
    // COM7 is not among the resources, and "nonsense" cannot be parsed at all, which is a
    // different case from a number out of range.
    AddDevice("PLC", "COM7", "3", cfg::TextVariant("nonsense").get(), "C200H");
    COmronDeviceDlg dialog("PLC", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    // The unparsable text gets a single message and the default of 25, separate from the message
    // for a bad maximum transfer.
    EXPECT_EQ(BoxTexts(host_), (Strings{"The specified comm resource name is invalid.  Using default.",
                                        "Unable to recognize Baskel Device, format!\r\nUsing default settings."}));
    // "C200HS" stands at position 0 and begins with "C200H", so a match by prefix would select 0
    // where 1 is right.
    EXPECT_EQ(host_.Selection(device_control::kModel), 1);
    EXPECT_EQ(host_.Text(device_control::kResource), "COM1");
    EXPECT_EQ(host_.Text(device_control::kMaxTransfer), "25");
}

TEST_F(OmronDialogTest, TheFourByteRecordIsRewrittenAsTextEvenWhenCancelled) {
    AddResource("COM1", "x");
    // The older form of the setting: a byte array in place of the "Max Transfer=" text.
    AddDevice("PLC", "COM1", "2", ByteArray({40, 0, 0, 0}).get(), "C20");
    COmronDeviceDlg dialog("PLC", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(device_control::kMaxTransfer), "40");
    host_.Cancel();
    EXPECT_EQ(dialog.Result(), cfg::kDialogCancelled);
    // The record is already text although OK was never pressed, so the conversion happens while
    // the row is read. The 0 before it shows that the other fields were not written: a row saved
    // with OK has 1000 there.
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|COM1|2|C20|0|Max Transfer=40"}));
}

TEST_F(OmronDialogTest, AResourceListThatCannotBeReadEndsTheDialogWithThree) {
    AddDevice("PLC", "COM1", "2", cfg::TextVariant("Max Transfer=5").get(), "C20");
    // Stands in for the resource lister and throws when called, so the failure arises while the
    // dialog is being filled.
    auto failing = []() -> std::vector<std::string> { throw std::runtime_error("the resources could not be listed"); };
    COmronDeviceDlg edited("PLC", Library(), Db(), failing);
    // The exception must not escape from Open; it becomes a failed open with its own result code,
    // and the stored row stays as it was.
    EXPECT_FALSE(host_.Open(edited));
    EXPECT_EQ(edited.Result(), cfg::kDialogUnreadable);
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|COM1|2|C20|0|Max Transfer=5"}));
}

// ---- item ----

TEST(OmronItemAddress, IsComposedFromTheFields) {
    // Bit 0 and the force flag are passed but leave no trace, since VT_UI2 is not a bit item.
    EXPECT_EQ(COmronItemDlg::AddressText("DM Area", 100, "VT_UI2", 0, true), "DM:100");
    EXPECT_EQ(COmronItemDlg::AddressText("IR / SR Area", 10, "VT_BOOL", 5, true), "IR:10:5:1");
    // Bit 3 is dropped here: a Boolean in the TC area is addressed by its word alone.
    EXPECT_EQ(COmronItemDlg::AddressText("TC Area", 7, "VT_BOOL", 3, true), "TC:7");
}

TEST_F(OmronDialogTest, ANewItemHasTheDefaultsAndTheBitControlsFollowTheTypeAndArea) {
    COmronItemDlg dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(item_control::kArea), "IR / SR Area");
    EXPECT_EQ(host_.Text(item_control::kType), "2-byte UInt");
    EXPECT_EQ(host_.Text(item_control::kRate), "1000");
    EXPECT_TRUE(host_.Checked(item_control::kForce));
    EXPECT_TRUE(host_.Checked(item_control::kOnChange));
    // The default type is a 2-byte UInt, so the bit controls start hidden and the count can be
    // edited.
    EXPECT_FALSE(host_.Visible(item_control::kBit));
    EXPECT_TRUE(host_.Enabled(item_control::kCount));
    // A count other than 1 is typed first, so that its reset by the change to Boolean can be seen.
    host_.Type(item_control::kCount, "5");
    host_.Select(item_control::kType, "Boolean");
    EXPECT_TRUE(host_.Visible(item_control::kBit));
    EXPECT_TRUE(host_.Visible(item_control::kForce));
    EXPECT_EQ(host_.Text(item_control::kCount), "1");
    EXPECT_FALSE(host_.Enabled(item_control::kCount));
    EXPECT_FALSE(host_.Enabled(item_control::kCountLabel));
    // The type is still Boolean; the area alone hides the bit controls and frees the count again.
    host_.Select(item_control::kArea, "TC Area");
    EXPECT_FALSE(host_.Visible(item_control::kBit));
    EXPECT_TRUE(host_.Enabled(item_control::kCount));
}

TEST_F(OmronDialogTest, ItemsAreWrittenWithTheirAddressAccessAndCount) {
    struct Case {
        const char* area;
        const char* type;
        const char* word;
        const char* bit;
        bool clearForce;
        const char* row;
    };
    // The rows end in count, rate, on-change flag and access. The first two cases differ just in
    // the force box and so in the last part of the address, 1 or 0. The DM Boolean is the one case
    // with access 0. TC and 2-byte Int have no bit to type, hence the null pointer.
    for (const Case& c : {Case{"HR Area", "Boolean", "5", "3", false, "PLC|New Item|HR:5:3:1|VT_BOOL|1|1000.0|-1|2"},
                          Case{"HR Area", "Boolean", "5", "3", true, "PLC|New Item|HR:5:3:0|VT_BOOL|1|1000.0|-1|2"},
                          Case{"DM Area", "Boolean", "8", "0", false, "PLC|New Item|DM:8:0:1|VT_BOOL|1|1000.0|-1|0"},
                          Case{"TC Area", "Boolean", "7", nullptr, false, "PLC|New Item|TC:7|VT_BOOL|1|1000.0|-1|2"},
                          Case{"DM Area", "2-byte Int", "100", nullptr, false, "PLC|New Item|DM:100|VT_I2|1|1000.0|-1|2"}}) {
        SCOPED_TRACE(c.row);
        // Runs through the library's entry with a request for a new item, so the values copied
        // back to the caller are tested along with the row.
        cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Item, true, "PLC");
        EXPECT_EQ(RunEntry(request,
                           [&](ui::ScriptedHost& h) {
                               h.Select(item_control::kArea, c.area);
                               h.Select(item_control::kType, c.type);
                               h.Type(item_control::kWord, c.word);
                               if (c.bit != nullptr) h.Type(item_control::kBit, c.bit);
                               // The force box starts checked, so one click clears it.
                               if (c.clearForce) h.Click(item_control::kForce);
                               h.ClickOk();
                           }),
                  0u);
        EXPECT_EQ(ItemRows(), (Strings{c.row}));
        // "PLC|New Item|" is 13 characters long, so the address in the expected row starts at
        // index 13.
        EXPECT_EQ(request.item.address, cfg::testing::Strings{c.row}[0].substr(13, request.item.address.size()));
        // Each case uses the default name "New Item"; without the deletion the next one would meet
        // the row of the case before it.
        Db().Items().Delete("Baskel Host Link", "PLC", "New Item");
    }
}

TEST_F(OmronDialogTest, ItemRefusals) {
    struct Case {
        const char* area;
        const char* type;
        int control;
        const char* value;
        const char* message;
    };
    for (const Case& c : {
             // 10000 lies within the edit's 0 to 32767, so the message has to come from the
             // server's item check.
             Case{"DM Area", "2-byte UInt", item_control::kWord, "10000", "The item address is invalid.\nValid range is 0 to 9999"},
             Case{"TC Area", "2-byte Int", item_control::kWord, "1", "The data type is invalid.\nPlease refer to the help for valid values."},
             Case{"DM Area", "2-byte UInt", item_control::kCount, "32768", "The number of items is invalid.\nValid range is 1 to 9999."},
             Case{"DM Area", "2-byte UInt", item_control::kRate, "-5", "The rate is invalid.\nValid range is 0 to 2147483647."},
             Case{"DM Area", "2-byte UInt", item_control::kName, "", "A name must be specified in the name field."},
         }) {
        SCOPED_TRACE(c.message);
        COmronItemDlg dialog("PLC", Library(), Db());
        EXPECT_EQ(RefusedTexts(dialog,
                               [&](ui::ScriptedHost& host) {
                                   host.Select(item_control::kArea, c.area);
                                   host.Select(item_control::kType, c.type);
                                   // Typed after both selections, because changing a list can
                                   // alter the count.
                                   host.Type(c.control, c.value);
                               }),
                  (Strings{c.message}));
    }
    EXPECT_TRUE(ItemRows().empty());
}

TEST_F(OmronDialogTest, StoredItemsAreTakenApartAndCorrected) {
    // A lower-case "sr" prefix is accepted and belongs to the combined IR / SR area; opening the
    // row must raise no message.
    AddItem("PLC", "Lower", "sr:236", "VT_UI2", 2, 500.0);
    // Holds two faults, a type that the TC area does not take and a negative rate.
    AddItem("PLC", "Timer", "TC:4", "VT_I2", 1, -5.0);
    {
        COmronItemDlg dialog("PLC", "Lower", Library(), Db());
        ASSERT_TRUE(host_.Open(dialog));
        EXPECT_TRUE(host_.Boxes().empty());
        EXPECT_EQ(host_.Text(item_control::kArea), "IR / SR Area");
        EXPECT_EQ(host_.Text(item_control::kWord), "236");
        EXPECT_EQ(host_.Text(item_control::kCount), "2");
        host_.ClickOk();
    }
    COmronItemDlg dialog("PLC", "Timer", Library(), Db());
    // A separate host keeps the messages of this dialog apart from those of the first one.
    ui::ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    // The type comes before the rate because Check asks the server's check first and looks at the
    // rate last.
    EXPECT_EQ(BoxTexts(host), (Strings{"The data type is invalid.\nUsing default.", "The rate is invalid.\nUsing default."}));
    EXPECT_EQ(host.Text(item_control::kType), "Boolean");
    // A refused rate is set to 0, not to the 1000 that a new item starts with.
    EXPECT_EQ(host.Text(item_control::kRate), "0");
    host.Type(item_control::kName, "Timer 2");
    host.ClickOk();
    // "sr:236" was saved again as "IR:236", the prefix the dialog composes for that area. "Timer"
    // is gone and "Timer 2" holds the corrected type and rate, with its address unchanged.
    EXPECT_EQ(ItemRows(), (Strings{"PLC|Lower|IR:236|VT_UI2|2|500.0|0|2", "PLC|Timer 2|TC:4|VT_BOOL|1|0.0|0|2"}));
}

}  // namespace
}  // namespace qy::baskelcfg
