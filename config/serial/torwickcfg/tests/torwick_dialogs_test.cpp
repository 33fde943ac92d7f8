// Torwickcfg's three dialogs through the scripted host on a real configuration database: defaults, lists,
// refusals, the fields written, existing records read back, rename, cancel, and the faults mended (resource
// names matched whole, bounded names, a resource list that cannot be read, the data type following the
// address without looping).
#include <gtest/gtest.h>

#include "config/framework/dialog/record_values.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/serial/torwickcfg/torwick_comm_dialog.h"
#include "config/serial/torwickcfg/torwick_device_dialog.h"
#include "config/serial/torwickcfg/torwick_item_dialog.h"
#include "config/serial/torwickcfg/torwick_library.h"
#include "framework/managers/colon_settings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/torwick/protocol/torwick_address.h"
#include "servers/serial/torwick/protocol/torwick_device_settings.h"

namespace qy::torwickcfg {
namespace {

using cfg::testing::Strings;

// Drives the resource, device and item dialogs by control number through a scripted host, then
// compares the rows left in the configuration database as joined text. A typical test stores the
// records its case needs, builds a dialog on Library() and Db(), opens it, reads or types control
// texts, clicks OK and looks at the rows. Tests that use RunEntry go through the library's dialog
// entry instead and check its return code and the request it fills in. Some written texts are also
// given to the server's own parsers, which ties the dialogs' output to what the server can read.
class TorwickDialogTest : public cfg::testing::DialogTest {
protected:
    TorwickDialogTest() : DialogTest(TorwickIdentity(), TorwickDialogs) {}
};

// ---- communication resource ----

TEST_F(TorwickDialogTest, ANewResourceHasTheDefaultsAndStoresTheColonForm) {
    CTorwickCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "TORWICK Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "New Resource");
    EXPECT_EQ(host_.Entries(comm_control::kPort),
              (Strings{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));
    // These six rates are the whole list, so a stored rate outside it has no entry to select; the
    // 38400 case further down depends on that.
    EXPECT_EQ(host_.Entries(comm_control::kBaudRate), (Strings{"300", "1200", "2400", "4800", "9600", "19200"}));
    EXPECT_EQ(host_.Text(comm_control::kPort), "COM1");
    EXPECT_EQ(host_.Text(comm_control::kBaudRate), "9600");
    EXPECT_EQ(host_.Text(comm_control::kParity), "Even");
    EXPECT_EQ(host_.Text(comm_control::kDataBits), "8");
    EXPECT_EQ(host_.Text(comm_control::kStopBits), "2");
    EXPECT_EQ(host_.ToolTip(comm_control::kParity), "Parity used for the COM port ( Always Even )");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    // After the name come port, rate, parity, data bits and stop bits, joined by colons in that
    // fixed order.
    EXPECT_EQ(ResourceRows(), (Strings{"New Resource=COM1:9600:Even:8:2"}));

    // The server's own reader takes the text as written.
    CCommRS232Mgr::Settings line;
    // Parity is stored as a word and parsed to a number, "Even" becoming 2, so the dialog's
    // spelling is part of the stored format and cannot be changed on one side alone.
    ASSERT_TRUE(ParseColonSettings("COM1:9600:Even:8:2", line));
    EXPECT_EQ(line.port, "COM1");
    EXPECT_EQ(line.baudRate, 9600);
    EXPECT_EQ(line.parity, 2);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, 2);
}

TEST_F(TorwickDialogTest, AnExistingResourceIsReadRenamedAndAlwaysWrittenEven) {
    // Each field differs from a new resource's default, so a value that was not read back would
    // show up as COM1, 9600, Even, 8 or 2.
    AddResource("Line", "COM3:19200:Odd:7:1");
    CTorwickCommDlg dialog("Line", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(comm_control::kPort), "COM3");
    EXPECT_EQ(host_.Text(comm_control::kBaudRate), "19200");
    EXPECT_EQ(host_.Text(comm_control::kParity), "Odd");
    EXPECT_EQ(host_.Text(comm_control::kDataBits), "7");
    EXPECT_EQ(host_.Text(comm_control::kStopBits), "1");
    host_.Type(comm_control::kName, "Line 2");
    host_.ClickOk();
    // The rename replaces the row, leaving no "Line" behind. Of the stored fields only the parity
    // changes: the dialog showed Odd but writes Even, while 7 and 1 are carried over.
    EXPECT_EQ(ResourceRows(), (Strings{"Line 2=COM3:19200:Even:7:1"}));
}

TEST_F(TorwickDialogTest, AStoredPortIsKeptARateNoEntryEqualsLeavesTheDefaultAndShortTextsKeepTheirDefaults) {
    struct Case {
        const char* stored;
        const char* written;
    };
    // COM12 and the device path are not among COM1 to COM9, yet both are kept. 38400 is not a
    // listed rate, so the default 9600 is written in its place. "COM4" has only a port and takes
    // the defaults for the other four fields; "COM5:1200" takes them for the last three.
    for (const Case& c : {Case{"COM12:38400:Even:8:2", "COM12:9600:Even:8:2"},
                          Case{"/dev/ttyUSB0:19200:Even:8:2", "/dev/ttyUSB0:19200:Even:8:2"},
                          Case{"COM4", "COM4:9600:Even:8:2"},
                          Case{"COM5:1200", "COM5:1200:Even:8:2"}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ReopenResource<CTorwickCommDlg>(c.stored).rows, (Strings{std::string("R=") + c.written}));
    }
}

TEST_F(TorwickDialogTest, AResourceNameIsBounded) {
    CTorwickCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    // The edit takes no more than the name buffers hold.
    host_.Paste(comm_control::kName, std::string(cfg::kMaxRecordName + 1, 'r'));
    // The paste is one character too long and the edit drops the surplus, so OK then succeeds with
    // a name of exactly kMaxRecordName characters instead of being refused.
    EXPECT_EQ(host_.Text(comm_control::kName).size(), std::size_t{cfg::kMaxRecordName});
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{std::string(cfg::kMaxRecordName, 'r') + "=COM1:9600:Even:8:2"}));
}

TEST_F(TorwickDialogTest, CancelAndAMissingRecord) {
    CTorwickCommDlg added(Library(), Db());
    ASSERT_TRUE(host_.Open(added));
    host_.Cancel();
    EXPECT_EQ(added.Result(), cfg::kDialogCancelled);
    CTorwickCommDlg missing("Gone", Library(), Db());
    // With no record named "Gone" the dialog does not open at all: Open returns false and the
    // result is already set, distinct from the one a cancel gives.
    EXPECT_FALSE(host_.Open(missing));
    EXPECT_EQ(missing.Result(), cfg::kDialogUnreadable);
    EXPECT_TRUE(ResourceRows().empty());
}

// ---- device ----

TEST_F(TorwickDialogTest, ANewDeviceHasTheDefaultsAndStoresTheFieldsInOrder) {
    // Stored in reverse, so the expected list of COM1, COM2 shows that entries do not follow the
    // order of insertion. The first entry is the one preselected.
    AddResource("COM2", "COM2:9600:Even:8:2");
    AddResource("COM1", "COM1:9600:Even:8:2");
    CTorwickDeviceDlg dialog(Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Entries(device_control::kResource), (Strings{"COM1", "COM2"}));
    EXPECT_EQ(host_.Text(device_control::kResource), "COM1");
    EXPECT_EQ(host_.Text(device_control::kName), "New Device");
    EXPECT_EQ(host_.Text(device_control::kSlave), "0");
    EXPECT_EQ(host_.Text(device_control::kRate), "100");
    EXPECT_EQ(host_.Text(device_control::kRetries), "3");
    EXPECT_EQ(host_.Text(device_control::kTimeout), "2000");
    host_.ClickOk();
    // The fields are name, resource, slave, P8, rate and settings; the settings pack retries and
    // timeout into one text, here "3:2000".
    EXPECT_EQ(DeviceRows(), (Strings{"New Device|COM1|0|P8|100|3:2000"}));
    // The server reads the settings as written.
    EXPECT_EQ(torwick::ParseTorwickDeviceSettings("3:2000"), (torwick::TorwickDeviceSettings{3, 2000}));
}

TEST_F(TorwickDialogTest, DeviceValuesOutOfRangeAreRefused) {
    struct Case {
        int control;
        const char* value;
        const char* low;
        const char* high;
    };
    // Each value is one above its range: 16 against 0 to 15, 6 against 0 to 5, 10001 against 0 to
    // 10000.
    for (const Case& c : {Case{device_control::kSlave, "16", "0", "15"}, Case{device_control::kRetries, "6", "0", "5"},
                          Case{device_control::kTimeout, "10001", "0", "10000"}}) {
        SCOPED_TRACE(c.value);
        CTorwickDeviceDlg dialog(Library(), Db(), Lister());
        // Each case has its own host, so the count of exactly one message box below belongs to
        // this value alone.
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        host.Type(c.control, c.value);
        host.ClickOk();
        EXPECT_TRUE(host.IsOpen());
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].text, ui::RangeText(c.low, c.high, true));
        // A refusal keeps the dialog open and puts the focus on the control at fault, so the value
        // can be corrected in place.
        EXPECT_EQ(host.FocusId(), c.control);
    }
    EXPECT_TRUE(DeviceRows().empty());
}

TEST_F(TorwickDialogTest, AnExistingDeviceIsReadBackMatchedToItsResourceWholeAndRenamed) {
    // "COM" is also the beginning of "COM1", so a match on the first letters alone could confuse
    // the two.
    AddResource("COM", "COM1:9600:Even:8:2");
    AddResource("COM1", "COM1:9600:Even:8:2");
    AddResource("Line", "COM2:9600:Even:8:2");
    // The device names its resource as "com", in another letter case than the stored "COM"; the
    // match has to ignore case but still take the whole name.
    AddDevice("PLC", "com", "7", cfg::TextVariant("5:500").get(), "P8");
    CTorwickDeviceDlg dialog("PLC", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(device_control::kResource), "COM");
    EXPECT_EQ(host_.Text(device_control::kSlave), "7");
    EXPECT_EQ(host_.Text(device_control::kRetries), "5");
    EXPECT_EQ(host_.Text(device_control::kTimeout), "500");
    host_.Type(device_control::kName, "PLC 2");
    host_.ClickOk();
    // The resource is written in the list's spelling, COM, not as the device had it. The rate,
    // which the test neither sets nor types, stays 0 and does not become a new device's 100.
    EXPECT_EQ(DeviceRows(), (Strings{"PLC 2|COM|7|P8|0|5:500"}));
}

TEST_F(TorwickDialogTest, ADeviceSettingsTextWithoutItsSecondFieldKeepsTheTimeoutDefault) {
    // Without a colon the text holds only the retries, so 4 is read and the timeout stays at 2000.
    // No resource is stored either, so the dialog must open even though COM1 is not in its list.
    AddDevice("PLC", "COM1", "1", cfg::TextVariant("4").get());
    CTorwickDeviceDlg dialog("PLC", Library(), Db(), Lister());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(device_control::kRetries), "4");
    EXPECT_EQ(host_.Text(device_control::kTimeout), "2000");
}

TEST_F(TorwickDialogTest, AResourceListThatCannotBeReadEndsTheDialogWithThreeAndWritesNothing) {
    AddDevice("PLC", "COM1", "1", cfg::TextVariant("3:2000").get());
    // Both constructors are tried, since a new device and an existing one each need the resource
    // list when they open.
    for (const bool isNew : {true, false}) {
        auto failing = []() -> std::vector<std::string> { throw std::runtime_error("the resources could not be listed"); };
        std::unique_ptr<CTorwickDeviceDlg> dialog =
            isNew ? std::make_unique<CTorwickDeviceDlg>(Library(), Db(), failing)
                  : std::make_unique<CTorwickDeviceDlg>("PLC", Library(), Db(), failing);
        // The lister's exception must not leave Open: it is turned into a false return and the
        // same result as an unreadable record.
        EXPECT_FALSE(host_.Open(*dialog));
        EXPECT_EQ(dialog->Result(), cfg::kDialogUnreadable);
    }
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|COM1|1||0|3:2000"}));
}

TEST_F(TorwickDialogTest, TheDeviceEntryHandsBackTheNameAndCancelGivesFive) {
    AddResource("Line", "COM1:9600:Even:8:2");
    cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Device, true);
    // The entry returns 5 for a cancel and 0 for OK, and a cancel writes no row.
    EXPECT_EQ(RunEntry(request, [](ui::ScriptedHost& h) { h.Cancel(); }), 5u);
    EXPECT_TRUE(DeviceRows().empty());
    // The same request is used again after the cancel, so a cancelled run must leave it fit for
    // another.
    EXPECT_EQ(RunEntry(request,
                       [](ui::ScriptedHost& h) {
                           h.Type(device_control::kName, "Press");
                           h.ClickOk();
                       }),
              0u);
    // A new record's name is chosen inside the dialog, so the request is where the caller learns
    // it.
    EXPECT_EQ(request.name, "Press");
}

// ---- item ----

TEST(TorwickAddressType, FollowsTheSizeLetterAsTyped) {
    struct Case {
        const char* text;
        std::optional<std::string> type;
    };
    // There are three outcomes. The third character picks the type: B, X, D or W, even with no
    // number after it. "%" and "%M" are unfinished and give nullopt, while text that cannot become
    // a typed address, such as lower-case "%mw1" or an unknown letter Z, gives an empty string. A
    // type does not mean the address is valid: "%IB12.3" has one here, yet the server's parser
    // refuses it.
    for (const Case& c : {Case{"%IB12.3", "VT_UI1"}, Case{"%QX0.0", "VT_BOOL"}, Case{"%MD", "VT_UI4"},
                          Case{"%MW1", "VT_UI2"}, Case{"%M", std::nullopt}, Case{"%", std::nullopt},
                          Case{"%mw1", ""}, Case{"MW1", ""}, Case{"%MZ", ""}, Case{"", ""}}) {
        EXPECT_EQ(TypeOfAddress(c.text), c.type) << c.text;
    }
}

TEST_F(TorwickDialogTest, ANewItemShowsTheDefaultsAndTheTypeFollowsTheAddress) {
    CTorwickItemDlg dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(item_control::kName), "New Item");
    EXPECT_EQ(host_.Text(item_control::kDevice), "PLC");
    EXPECT_EQ(host_.Text(item_control::kAddress), "%MW0");
    EXPECT_EQ(host_.Text(item_control::kType), "VT_UI2");
    EXPECT_EQ(host_.Text(item_control::kRate), "100");
    EXPECT_EQ(host_.Text(item_control::kCount), "1");
    EXPECT_EQ(host_.Text(item_control::kMode), "PACKED");
    EXPECT_EQ(host_.ToolTip(item_control::kMode), "The read mode for this IOPoint ( Always  PACKED )");
    // Typing key by key goes through "%", "%I", "%IB", ... and settles without any handler coming round.
    host_.Type(item_control::kAddress, "%IB12.3");
    EXPECT_EQ(host_.Text(item_control::kType), "VT_UI1");
    host_.Type(item_control::kAddress, "%M");
    // "%M" has no size letter yet, which is the nullopt case, so the type from the previous
    // address stays and is not cleared.
    EXPECT_EQ(host_.Text(item_control::kType), "VT_UI1");
    host_.Type(item_control::kAddress, "%QX0.0");
    host_.Type(item_control::kCount, "4");
    host_.ClickOk();
    // The type stored is the one that followed the last address, VT_BOOL for the X in "%QX0.0".
    // The rate shown as "100" appears in the row as 100.0.
    EXPECT_EQ(ItemRows(), (Strings{"PLC|New Item|%QX0.0|VT_BOOL|4|100.0|0|0"}));
}

TEST_F(TorwickDialogTest, AnAddressTheServerRefusesIsNotWritten) {
    struct Case {
        const char* address;
        const char* count;
    };
    // No syntax; a word beyond the memory window; a byte's half beyond 1; a count that runs past the window.
    for (const Case& c : {Case{"hello", "1"}, Case{"%MW70000", "1"}, Case{"%IB12.3", "1"}, Case{"%MW14335", "2"}}) {
        SCOPED_TRACE(c.address);
        torwick::TorwickItem item;
        // The server's parser is asked first, where a nonzero answer means refusal, so each case
        // is known to be one the server rejects before the dialog is expected to reject it too.
        EXPECT_NE(torwick::ParseTorwickAddress(c.address, static_cast<DWORD>(std::stoul(c.count)), item), 0u);
        CTorwickItemDlg dialog("PLC", Library(), Db());
        EXPECT_EQ(cfg::testing::RefusedTexts(dialog,
                                             [&c](ui::ScriptedHost& h) {
                                                 h.Type(item_control::kAddress, c.address);
                                                 h.Type(item_control::kCount, c.count);
                                             }),
                  (Strings{std::string("The \"Address\" \"") + c.address + "\" with a \"Count\" of " + c.count +
                           " is none the server can read."}));
    }
    EXPECT_TRUE(ItemRows().empty());
    // The last word of the window is taken.
    CTorwickItemDlg dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    // This address was refused above with a count of 2, which would reach word 14336. Here the
    // count is the default 1, so the read ends on word 14335 itself.
    host_.Type(item_control::kAddress, "%MW14335");
    host_.ClickOk();
    EXPECT_EQ(ItemRows(), (Strings{"PLC|New Item|%MW14335|VT_UI2|1|100.0|0|0"}));
}

TEST_F(TorwickDialogTest, EveryRecordNeedsANameAndADeviceAResource) {
    CTorwickCommDlg resource(Library(), Db());
    cfg::testing::ExpectNameRequired(resource, comm_control::kName, "A name must be specified in the \"Resource Name\" field.");
    CTorwickDeviceDlg device(Library(), Db(), Lister());
    // No resource is stored in this test, so this dialog lacks a resource as well as a name; the
    // name is the one reported first.
    cfg::testing::ExpectNameRequired(device, device_control::kName, "A name must be specified in the \"Device Name\" field.");
    CTorwickItemDlg item("PLC", Library(), Db());
    cfg::testing::ExpectNameRequired(item, item_control::kName, "A name must be specified in the \"Item Name\" field.");
    // No resource to choose: the device could not load.
    CTorwickDeviceDlg lonely(Library(), Db(), Lister());
    // A name is typed here, which leaves the missing resource as the only reason to refuse.
    EXPECT_EQ(cfg::testing::RefusedTexts(lonely, cfg::testing::Typing(device_control::kName, "PLC")),
              (Strings{"A comm resource must be chosen in the \"Comm Resource\" field."}));
    EXPECT_TRUE(ResourceRows().empty());
    EXPECT_TRUE(DeviceRows().empty());
    EXPECT_TRUE(ItemRows().empty());
}

TEST_F(TorwickDialogTest, ItemCountOutsideOneTo256IsRefused) {
    // 0 and 257 lie just outside the two ends of the range. The address stays at its default
    // "%MW0", and the one message expected is the range text, not the one about an address the
    // server cannot read.
    for (const char* count : {"0", "257"}) {
        SCOPED_TRACE(count);
        CTorwickItemDlg dialog("PLC", Library(), Db());
        EXPECT_EQ(cfg::testing::RefusedTexts(dialog, cfg::testing::Typing(item_control::kCount, count)),
                  (Strings{ui::RangeText("1", "256", true)}));
    }
    EXPECT_TRUE(ItemRows().empty());
}

TEST_F(TorwickDialogTest, AnExistingItemIsReadRenamedAndHandedBack) {
    // Address, type, count and rate all differ from a new item's defaults, so the texts checked in
    // the script can only come from this row.
    AddItem("PLC", "Level", "%MD4", "VT_UI4", 3, 250.0);
    cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Item, false, "PLC", "Level");
    EXPECT_EQ(RunEntry(request,
                       [](ui::ScriptedHost& h) {
                           EXPECT_EQ(h.Text(item_control::kAddress), "%MD4");
                           EXPECT_EQ(h.Text(item_control::kType), "VT_UI4");
                           EXPECT_EQ(h.Text(item_control::kCount), "3");
                           EXPECT_EQ(h.Text(item_control::kRate), "250");
                           h.Type(item_control::kName, "Height");
                           h.ClickOk();
                       }),
              0u);
    // After OK the request carries the whole item back, the new name as well as the address, type,
    // count and rate that were left untouched, matching the row written.
    EXPECT_EQ(request.name, "Height");
    EXPECT_EQ(request.item.address, "%MD4");
    EXPECT_EQ(request.item.nativeDataType, "VT_UI4");
    EXPECT_EQ(request.item.count, 3);
    EXPECT_EQ(request.item.rate, 250.0);
    EXPECT_EQ(ItemRows(), (Strings{"PLC|Height|%MD4|VT_UI4|3|250.0|0|0"}));

    cfg::RecordDialogRequest gone = cfg::testing::Request(cfg::RecordKind::Item, false, "PLC", "Gone");
    // The script is empty because there is no dialog to drive: the record is missing, and the
    // entry answers 3, distinct from 0 for OK and 5 for a cancel.
    EXPECT_EQ(RunEntry(gone, [](ui::ScriptedHost&) {}), 3u);
}

}  // namespace
}  // namespace qy::torwickcfg
