// The DirectNET device and item dialogs through the scripted host on a real configuration database:
// defaults, lists, each refusal with its message, what OK writes (read back by the server's own parsers),
// existing rows read back and renamed, stored values repaired on opening, cancel and unreadable records.
#include <memory>
#include <stdexcept>
#include <string>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/hollendcfg/directnet_device_dialog.h"
#include "config/serial/hollendcfg/directnet_item_dialog.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"
#include "servers/serial/hollend/protocol/directnet_item.h"

namespace qy::cfg::hollend {
namespace {

using testing::Strings;
using moxl::testing::ByteArray;
using moxl::testing::Text;

// Compares whole database rows as joined strings, so a test notices a change in any listed column,
// including those that have no control in the dialog. Rows are ordered by name, which keeps the
// comparison independent of insertion order.
class HollendcfgTest : public testing::DeviceItemDialogTest<CDirectNETDeviceDialog, CDirectNETItemDialog> {
protected:
    // "name|protocol|address|rate|resource|flag1|flag2|settings" of every device row.
    Strings Devices() {
        return Rows("SELECT \"device name\"||'|'||\"protocol\"||'|'||\"address\"||'|'||\"rate\"||'|'||"
                    "\"comm resource\"||'|'||\"device flag 1\"||'|'||\"device flag 2\"||'|'||\"settings\" "
                    "FROM devices ORDER BY \"device name\"");
    }
    // "name|address|native|data type|count|access|rate|on change|device" of every item row.
    Strings Items() {
        // The type appears twice, as a name and as its VARIANT number: VT_UI1 is 17 and VT_UI2 is
        // 18. On change is stored as -1 for true and 0 for false.
        return Rows("SELECT \"item name\"||'|'||\"address\"||'|'||\"native data type\"||'|'||\"data type\"||'|'||"
                    "\"count\"||'|'||\"access\"||'|'||\"rate\"||'|'||\"on data change\"||'|'||\"device\" "
                    "FROM items ORDER BY \"item name\"");
    }
    // Item dialogs need an existing device to belong to. The family goes into the type column
    // only; the settings text stays the same for every family.
    void AddPlc(const std::string& family = "DL405") {
        AddResource("COM-A", "Port=COM1;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000");
        AddDevice("PLC", family, "1", "COM-A", Text("Retry Count=3;Max Transfer=50;Model=DL440").get());
    }
};

TEST_F(HollendcfgTest, ANewDeviceWithTheDefaultsWritesWhatTheServerReads) {
    // Added in reverse order, so the test shows that the list is sorted and that the first sorted
    // entry, Line A, becomes the default.
    AddResource("Line B", "");
    AddResource("Line A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kDeviceName), "New Device");
    EXPECT_EQ(host_.Entries(kCommResource), (Strings{"Line A", "Line B"}));
    EXPECT_EQ(host_.Text(kCommResource), "Line A");
    EXPECT_EQ(host_.Entries(kFamily), (Strings{"DL405", "DL305", "DL205"}));
    EXPECT_EQ(host_.Entries(kModel), (Strings{"DL430", "DL440"}));
    EXPECT_EQ(host_.Text(kModel), "DL430");
    EXPECT_EQ(host_.Text(kRetryCount), "3");
    EXPECT_EQ(host_.Text(kMaxTransfer), "50");
    EXPECT_EQ(host_.Text(kSlaveAddress), "1");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_TRUE(host_.Boxes().empty());
    // The rate of 1000 and the two zero flags are written by the dialog itself; the test enters
    // none of them.
    EXPECT_EQ(Devices(), (Strings{"New Device|DL405|1|1000|Line A|0|0|Retry Count=3;Max Transfer=50;Model=DL430"}));

    dnet::DeviceSettings read;
    ASSERT_TRUE(dnet::ParseDirectNETDeviceSettings("Retry Count=3;Max Transfer=50;Model=DL430", read));
    EXPECT_EQ(read.retryCount, 3);
    EXPECT_EQ(read.maxTransfer, 50);
    EXPECT_EQ(read.model, "DL430");
}

// The model list depends on the type, so a change has to replace both the entries and the
// selection. Otherwise DL430 could remain selected, and be saved, for a DL305.
TEST_F(HollendcfgTest, ChangingTheTypeRefillsTheModels) {
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kFamily, "DL305");
    EXPECT_EQ(host_.Entries(kModel), (Strings{"DL330", "DL330P", "DL340"}));
    EXPECT_EQ(host_.Text(kModel), "DL330");
    host_.Select(kFamily, "DL205");
    EXPECT_EQ(host_.Entries(kModel), (Strings{"DL230", "DL240"}));
}

TEST_F(HollendcfgTest, DeviceValuesTheServerCannotUseAreRefusedWithTheirMessages) {
    struct Case {
        int control;
        const char* value;
        UINT message;
        UINT icon;
    };
    // The address cases surround the usable range: 224 + 0x20 is 256, one more than a byte holds,
    // whereas 223 + 0x20 is 255 and still fits. A failed check shows a plain box with 2010 plus
    // its code, while the missing name has its own number and a warning icon.
    for (const Case& c : {Case{kSlaveAddress, "256", text::kDeviceCheckBase + 5, ui::MB_OK},
                          Case{kSlaveAddress, "224", text::kDeviceCheckBase + 5, ui::MB_OK},  // beyond one byte + 0x20
                          Case{kSlaveAddress, "-1", text::kDeviceCheckBase + 5, ui::MB_OK},
                          Case{kMaxTransfer, "10000", text::kDeviceCheckBase + 4, ui::MB_OK},
                          Case{kDeviceName, "", text::kNameRequired, ui::MB_ICONWARNING}}) {
        SCOPED_TRACE(c.value);
        auto dialog = Device();
        const ui::ScriptedHost::Box box =
            testing::OnlyBox(testing::RefusedBoxes(*dialog, testing::Typing(c.control, c.value)));
        EXPECT_EQ(box.text, Message(c.message));
        EXPECT_EQ(box.type, c.icon);
        EXPECT_TRUE(Devices().empty());
    }
}

// DL340 is missing from the DL405 list, so it can only be shown if the stored type is selected and
// the models refilled before the model is looked up. COM-B is likewise not the first resource,
// which separates reading the row from falling back to a default.
TEST_F(HollendcfgTest, AnExistingDeviceIsReadBackRenamedAndRewritten) {
    AddResource("COM-A", "");
    AddResource("COM-B", "");
    AddDevice("PLC", "DL305", "7", "COM-B", Text("Retry Count=2;Max Transfer=80;Model=DL340").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(host_.Text(kDeviceName), "PLC");
    EXPECT_EQ(host_.Text(kCommResource), "COM-B");
    EXPECT_EQ(host_.Text(kFamily), "DL305");
    EXPECT_EQ(host_.Text(kModel), "DL340");
    EXPECT_EQ(host_.Text(kRetryCount), "2");
    EXPECT_EQ(host_.Text(kMaxTransfer), "80");
    EXPECT_EQ(host_.Text(kSlaveAddress), "7");
    host_.Type(kDeviceName, "Press");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Devices(), (Strings{"Press|DL305|7|1000|COM-B|0|0|Retry Count=2;Max Transfer=80;Model=DL340"}));
    // The caller gets the new name back through CopyOut, since the old one no longer finds the
    // row.
    RecordDialogRequest out;
    dialog->CopyOut(out);
    EXPECT_EQ(out.name, "Press");
}

// The stored byte array comes out as retry count 2, max transfer 60 and model 0. Opening alone
// converts the row, without OK.
TEST_F(HollendcfgTest, SettingsStoredAsNumbersAreRewrittenAsTextWhenTheDialogOpens) {
    AddResource("COM-A", "");
    AddDevice("PLC", "DL405", "1", "COM-A", ByteArray({2, 0, 0, 0, 60, 0, 0, 0}).get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    // Model "0" is no DL405 model: the dialog says so and shows the first.
    EXPECT_EQ(BoxTexts(), (Strings{Message(text::kInvalidModel)}));
    // The rate is still 0 here, while a row saved with OK has 1000: opening rewrites the settings
    // column and leaves the rest. The model also stays 0 in the row, although the dialog shows
    // DL430, because that replacement is so far only on the screen.
    EXPECT_EQ(Devices(), (Strings{"PLC|DL405|1|0|COM-A|0|0|Retry Count=2;Max Transfer=60;Model=0"}));
    dnet::DeviceSettings read;
    ASSERT_TRUE(dnet::ParseDirectNETDeviceSettings("Retry Count=2;Max Transfer=60;Model=0", read));
    EXPECT_EQ(read.model, "0");
    EXPECT_EQ(host_.Text(kRetryCount), "2");
    EXPECT_EQ(host_.Text(kMaxTransfer), "60");
    EXPECT_EQ(host_.Text(kModel), "DL430");
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), kDialogCancelled);
}

// Both the resource and the type are unknown, and their messages must come in that order. The type
// falls back to DL405, whose list does contain DL440, so the stored model is kept and no third
// message appears.
TEST_F(HollendcfgTest, StoredValuesThatFitNoListAreReplacedWithTheirMessages) {
    AddResource("COM-A", "");
    AddDevice("PLC", "DL999", "1", "Gone", Text("Retry Count=1;Max Transfer=50;Model=DL440").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(BoxTexts(), (Strings{Message(text::kResourceInvalid), Message(text::kUnknownType)}));
    EXPECT_EQ(host_.Text(kCommResource), "COM-A");
    EXPECT_EQ(host_.Text(kFamily), "DL405");
    EXPECT_EQ(host_.Text(kModel), "DL440");
}

// The retry count of 1 is readable before the text breaks off at the empty max transfer. Showing 3
// proves that a failed parse discards the values already read.
TEST_F(HollendcfgTest, ASettingsTextThatDoesNotParseShowsTheDefaultsNotHalfOfIt) {
    AddResource("COM-A", "");
    AddDevice("PLC", "DL405", "1", "COM-A", Text("Retry Count=1;Max Transfer=").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kRetryCount), "3");
    EXPECT_EQ(host_.Text(kMaxTransfer), "50");
}

// "Gone" has no row, and "Number" has a row whose settings are an integer, neither text nor a byte
// array. Both must end the dialog, and the final count of 1 is the "Number" row added at the
// start.
TEST_F(HollendcfgTest, DeviceDialogsThatCannotReadOrListEndWithThreeAndWriteNothing) {
    AddResource("COM-A", "");
    AddDevice("Number", "DL405", "1", "COM-A", moxl::testing::I4(5).get());
    for (const std::string& name : {std::string("Gone"), std::string("Number")}) {
        auto dialog = Device(name);
        testing::ExpectUnreadable(host_, *dialog);
    }
    // A resource list that cannot be had ends a new device's dialog too, rather than as a success.
    auto failing = DeviceDialogWithoutList<CDirectNETDeviceDialog>();
    testing::ExpectUnreadable(host_, *failing);
    EXPECT_EQ(Rows("SELECT count(*) FROM devices"), (Strings{"1"}));
}

// F1 passes the control's own number as the help context, so renumbering a control also changes
// the topic that is requested.
TEST_F(HollendcfgTest, DeviceHelpAndToolTips) {
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.F1(kSlaveAddress);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "hollend.hlp");
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(kSlaveAddress));
    EXPECT_EQ(host_.ToolTip(kDeviceName), "User-defined name of the device");
    EXPECT_EQ(host_.ToolTip(kMaxTransfer), "The maximum number of items that the server will batch");
}

// Shows which values an untouched item gets: area X with address 0 is joined to "X:0", and the
// second entry of the type list is preselected.
TEST_F(HollendcfgTest, ANewItemWithTheDefaultsIsStoredInTheAreaForm) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kItemName), "New Item");
    EXPECT_EQ(host_.Text(kItemDevice), "PLC");
    EXPECT_EQ(host_.Entries(kMemoryType).size(), 11u);
    EXPECT_EQ(host_.Text(kMemoryType), "Input Points (X)");
    EXPECT_EQ(host_.Entries(kDataType), (Strings{"Boolean", "1-byte UInt", "1-byte Int"}));
    EXPECT_EQ(host_.Text(kDataType), "1-byte UInt");
    EXPECT_EQ(host_.Text(kItemAddress), "0");
    EXPECT_EQ(host_.Text(kItemCount), "1");
    EXPECT_TRUE(host_.Enabled(kItemCount));
    EXPECT_TRUE(host_.Checked(kOnChange));
    EXPECT_EQ(host_.ToolTip(kItemAddress), "Address of this item on the device");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Items(), (Strings{"New Item|X:0|VT_UI1|17|1|2|1000.0|-1|PLC"}));

    // The server makes an item of it.
    dnet::ItemLayout layout;
    // Status 0 means the server's parser accepted the area form, the type and the count together.
    EXPECT_EQ(dnet::ParseItem({dnet::Family::DL405, 1, "X:0", VT_UI1, 1, 1}, layout), 0u);
}

// Changing the area swaps the type list but keeps the selected position: the second entry goes
// from 1-byte UInt to 2-byte UInt.
TEST_F(HollendcfgTest, AWordAreaOffersTheWordTypesAtTheSamePosition) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kMemoryType, "Data Words");
    EXPECT_EQ(host_.Entries(kDataType), (Strings{"Boolean", "2-byte UInt", "2-byte Int"}));
    EXPECT_EQ(host_.Text(kDataType), "2-byte UInt");
    host_.Type(kItemAddress, "2000");
    host_.Type(kItemCount, "4");
    // On change is checked by default, so this click clears it and the row ends with 0.
    host_.Click(kOnChange);
    host_.Type(kAdviseRate, "250");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"New Item|DW:2000|VT_UI2|18|4|2|250.0|0|PLC"}));
}

// A byte-sized item in a bit area has to start on a multiple of eight bits. Octal 23 is 19, the
// byte below starts at 16, and 16 is octal 20.
TEST_F(HollendcfgTest, NonBooleanAddressesInBitAreasMoveToTheirByteOnlyWhenOctal) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kItemAddress, "23");
    // The address is examined when the focus leaves its field, so the test moves to another
    // control to trigger it.
    host_.Focus(kItemCount);
    EXPECT_EQ(BoxTexts(), (Strings{Message(text::kCoercing)}));
    EXPECT_EQ(host_.Text(kItemAddress), "20");

    // "18" is not read as octal 1 and silently made 0: it is named as not octal and left as typed.
    host_.Type(kItemAddress, "18");
    host_.Focus(kItemCount);
    // The boxes accumulate over the test, which is why the first coercion message is expected
    // again before the new one.
    EXPECT_EQ(BoxTexts(), (Strings{Message(text::kCoercing), Message(text::kNotOctal)}));
    EXPECT_EQ(host_.Text(kItemAddress), "18");

    // Choosing Boolean sets the count to 1 and disables it; choosing a byte type again coerces.
    host_.Type(kItemAddress, "5");
    host_.Select(kDataType, "Boolean");
    EXPECT_EQ(host_.Text(kItemCount), "1");
    EXPECT_FALSE(host_.Enabled(kItemCount));
    host_.Select(kDataType, "1-byte Int");
    EXPECT_TRUE(host_.Enabled(kItemCount));
    // Octal 5 lies within the first byte, so it moves down to 0.
    EXPECT_EQ(host_.Text(kItemAddress), "0");
}

TEST_F(HollendcfgTest, ItemValuesTheServerRefusesAreRefusedWithTheirMessages) {
    AddPlc();
    struct Case {
        const char* type;
        const char* address;
        const char* count;
        UINT message;
    };
    // X ends at octal 477, which is 319, so octal 500, or 320, is the first address beyond it. The
    // counts 0 and 32768 lie just outside the range of 1 to 32767.
    for (const Case& c : {Case{"Boolean", "18", "1", text::kNotOctal},
                          Case{"Boolean", "3", "1", text::kItemCheckBase + 2},   // a bit area's byte boundary
                          Case{"Boolean", "500", "1", text::kItemCheckBase + 2}, // beyond X's 477
                          Case{"1-byte UInt", "0", "0", text::kItemCheckBase + 5},
                          Case{"1-byte UInt", "0", "32768", text::kItemCheckBase + 5}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.address + " x" + c.count);
        auto dialog = Item("PLC");
        const Strings texts = testing::RefusedTexts(*dialog, [&](ui::ScriptedHost& host) {
            // The type is chosen before the address is typed: under the default byte type, 3 could
            // be moved to 0, and the boundary case would never reach the check.
            host.Select(kDataType, c.type);
            // Choosing Boolean fixes the count at 1 and disables its field, so there is nothing to
            // type.
            if (std::string(c.type) != "Boolean") host.Type(kItemCount, c.count);
            host.Type(kItemAddress, c.address);
        });
        ASSERT_FALSE(texts.empty());
        // Only the last text is compared, because a message from leaving a field may come before
        // the refusal on OK.
        EXPECT_EQ(texts.back(), Message(c.message));
        EXPECT_TRUE(Items().empty());
    }
}

// The family comes from the device row, so the item check has to use DL205's areas. Each area also
// serves as the item's name, by which its row is found afterwards.
TEST_F(HollendcfgTest, DL205StagesAndNonVolatileWordsPassTheCheck) {
    AddPlc("DL205");
    for (const auto& [area, address, stored] :
         {std::tuple{"Stages (S)", "10", "S:10"}, std::tuple{"Data Words Non-volatile", "4000", "DWNV:4000"}}) {
        // A host of its own for each area starts with no boxes, so an empty list speaks for this
        // pass alone and also rules out a coercion message.
        ui::ScriptedHost host;
        auto dialog = Item("PLC");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(kItemName, area);
        host.Select(kMemoryType, area);
        host.Type(kItemAddress, address);
        host.ClickOk();
        EXPECT_EQ(dialog->Result(), kDialogOk) << area;
        EXPECT_TRUE(host.Boxes().empty()) << area;
        EXPECT_EQ(Rows("SELECT address FROM items WHERE \"item name\" = '" + std::string(area) + "'"),
                  (Strings{stored}));
    }
}

// The native address counts from one: 1025 - 1 is 1024, which is octal 2000 in the Data Words
// area. OK then stores the area form, so an item edited once no longer has its native address.
TEST_F(HollendcfgTest, AStoredNativeAddressOpensInTheAreaFormAndIsRenamed) {
    AddPlc();
    AddItem("PLC", "Speed", "31:1025", "VT_UI2", 1, 500.0, FALSE);
    auto dialog = Item("PLC", "Speed");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kMemoryType), "Data Words");
    EXPECT_EQ(host_.Text(kItemAddress), "2000");
    EXPECT_EQ(host_.Text(kDataType), "2-byte UInt");
    EXPECT_FALSE(host_.Checked(kOnChange));
    host_.Type(kItemName, "Rate");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Items(), (Strings{"Rate|DW:2000|VT_UI2|18|1|2|500.0|0|PLC"}));
    RecordDialogRequest out;
    dialog->CopyOut(out);
    EXPECT_EQ(out.name, "Rate");
    // The caller receives the rewritten address along with the name, so its copy of the item
    // agrees with the row.
    EXPECT_EQ(out.item.address, "DW:2000");
    EXPECT_EQ(out.item.nativeDataType, "VT_UI2");
}

// The count must be disabled from the opening on, not just after Boolean is chosen by hand.
TEST_F(HollendcfgTest, ABooleanItemOpensWithItsCountDisabled) {
    AddPlc();
    AddItem("PLC", "Bit", "C:10", "VT_BOOL", 1);
    auto dialog = Item("PLC", "Bit");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kMemoryType), "Control Relays (C)");
    EXPECT_EQ(host_.Text(kDataType), "Boolean");
    EXPECT_FALSE(host_.Enabled(kItemCount));
}

// AddPlc comes first so that the device exists and the endings concern the item alone; none of
// them may write an item row.
TEST_F(HollendcfgTest, ItemDialogsCancelAndUnreadableRecords) {
    AddPlc();
    ExpectItemDialogEndings<CDirectNETItemDialog>("PLC");
    EXPECT_TRUE(Items().empty());
}

}  // namespace
}  // namespace qy::cfg::hollend
