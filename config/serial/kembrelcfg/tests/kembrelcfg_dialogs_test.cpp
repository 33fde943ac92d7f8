// The Mitsubishi device and item dialogs through the scripted host on a real configuration database:
// defaults, lists, repairs on opening, each refusal with the check's text, what OK writes (read back by the
// server's own parsers), existing rows read back and renamed, cancel and unreadable records.
#include <memory>
#include <stdexcept>
#include <string>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/kembrelcfg/mitsubishi_device_dialog.h"
#include "config/serial/kembrelcfg/mitsubishi_item_dialog.h"
#include "config/serial/kembrelcfg/kembrelcfg_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"
#include "servers/serial/kembrel/protocol/mitsubishi_device_settings.h"

namespace qy::cfg::kembrel {
namespace {

using testing::Strings;
using moxl::testing::Text;

// Joins the columns of each row into one string, so a single comparison covers the whole record
// and also catches an extra or missing row. The queries sort by name to make the order of rows
// predictable.
class KembrelcfgTest : public testing::DeviceItemDialogTest<CKembrelDeviceDialog, CKembrelItemDialog> {
protected:
    // "name|protocol|address|resource" of every device row.
    Strings Devices() {
        return Rows("SELECT \"device name\"||'|'||\"protocol\"||'|'||\"address\"||'|'||\"comm resource\" "
                    "FROM devices ORDER BY \"device name\"");
    }
    // "name|address|native|data type|count|access|rate|on change" of every item row.
    Strings Items() {
        return Rows("SELECT \"item name\"||'|'||\"address\"||'|'||\"native data type\"||'|'||\"data type\"||'|'||"
                    "\"count\"||'|'||\"access\"||'|'||\"rate\"||'|'||\"on data change\" "
                    "FROM items ORDER BY \"item name\"");
    }
    // The device row refers to COM-A, so the resource is added first. The model decides which
    // ranges and limits the item dialog applies, which is why tests pass another one here.
    void AddPlc(const std::string& model = "FX Series") {
        AddResource("COM-A", "Port=COM1;BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000");
        AddDevice("PLC", model, "Station=00;PC=FF;Wait=0;Batch=1", "COM-A", Text("").get());
    }
};

// The resources are added in reverse order to show that the list is sorted and that a new device
// takes its first entry, "Line A".
TEST_F(KembrelcfgTest, ANewDeviceWithTheDefaultsWritesWhatTheServerReads) {
    AddResource("Line B", "");
    AddResource("Line A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kDeviceName), "New Device");
    EXPECT_EQ(host_.Entries(kCommResource), (Strings{"Line A", "Line B"}));
    EXPECT_EQ(host_.Text(kCommResource), "Line A");
    EXPECT_EQ(host_.Entries(kModel), (Strings{"A Series", "FX Series", "FX0N Series", "FX2C Series", "Other"}));
    EXPECT_EQ(host_.Text(kModel), "FX Series");
    EXPECT_EQ(host_.Text(kStation), "00");
    EXPECT_EQ(host_.Text(kPcNumber), "FF");
    EXPECT_EQ(host_.Text(kWait), "0");
    EXPECT_TRUE(host_.Checked(kBatch));
    EXPECT_EQ(host_.ToolTip(kWait), "wait for message time in milliseconds (enter a value from 0 to 150)");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Devices(), (Strings{"New Device|FX Series|Station=00;PC=FF;Wait=0;Batch=1|Line A"}));
}

TEST_F(KembrelcfgTest, AOneCharacterStationIsStoredPaddedAndTheServerReadsEveryField) {
    AddResource("COM-A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kStation, "5");
    host_.Type(kPcNumber, "3");
    host_.Type(kWait, "40");
    // Batch starts checked, so one click clears it and Batch=0 is stored.
    host_.Click(kBatch);
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Devices(), (Strings{"New Device|FX Series|Station=05;PC=03;Wait=40;Batch=0|COM-A"}));
    // The server's own reader takes the stored text whole (its defaults would be wait 5, batch 0).
    const mitsubishi::MitsubishiDeviceSettings read =
        mitsubishi::ParseMitsubishiDeviceSettings("Station=05;PC=03;Wait=40;Batch=0");
    EXPECT_EQ(read.station, "05");
    EXPECT_EQ(read.pc, "03");
    EXPECT_EQ(read.wait, 40);
    EXPECT_EQ(read.batch, 0);
}

// The wait is kept in steps of 10. Moving the focus away rounds 75 down to 70 without a message,
// while 151 lies beyond the upper limit of 150 and is refused on OK, leaving the dialog open and
// nothing written.
TEST_F(KembrelcfgTest, TheWaitIsRoundedDownWhenLeftAndRefusedBeyondItsRange) {
    AddResource("COM-A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kWait, "75");
    host_.Focus(kStation);
    EXPECT_EQ(host_.Text(kWait), "70");
    host_.Type(kWait, "151");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(BoxTexts(), (Strings{ui::RangeText("0", "150", true)}));
    EXPECT_TRUE(Devices().empty());
}

// Each case has one bad value and expects the matching text. The case without a resource has to
// come first, because a resource added for a later case stays in the database for the rest of the
// loop.
TEST_F(KembrelcfgTest, DeviceValuesTheCheckRefusesShowItsText) {
    struct Case {
        bool resources;
        int control;
        const char* value;
        UINT message;
    };
    for (const Case& c : {Case{false, kStation, "00", text::kResourceInvalid},
                          Case{true, kStation, "ZZ", text::kStationInvalid},
                          Case{true, kPcNumber, "G1", text::kPcNumberInvalid}}) {
        SCOPED_TRACE(c.value);
        // Adds COM-A once: the second case finds a count of 0 and inserts it, the third finds 1
        // and skips it.
        if (c.resources && Rows("SELECT count(*) FROM \"generic resources\"") == Strings{"0"}) {
            AddResource("COM-A", "");
        }
        auto dialog = Device();
        const ui::ScriptedHost::Box box =
            testing::OnlyBox(testing::RefusedBoxes(*dialog, testing::Typing(c.control, c.value)));
        EXPECT_EQ(box.text, Message(c.message));
        EXPECT_EQ(box.type, ui::MB_ICONWARNING);
        EXPECT_TRUE(Devices().empty());
    }
}

// Opening repairs only what is shown, here a wait of 45 to 40, and OK then stores it. The single
// row at the end shows that a rename changes the existing record and does not add a second one
// beside "PLC".
TEST_F(KembrelcfgTest, AnExistingDeviceIsReadBackRepairedAndRenamed) {
    AddResource("COM-A", "");
    AddResource("COM-B", "");
    AddDevice("PLC", "A Series", "Station=1A;PC=03;Wait=45;Batch=0", "COM-B", Text("").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(host_.Text(kCommResource), "COM-B");
    EXPECT_EQ(host_.Text(kModel), "A Series");
    EXPECT_EQ(host_.Text(kStation), "1A");
    EXPECT_EQ(host_.Text(kPcNumber), "03");
    EXPECT_EQ(host_.Text(kWait), "40");  // repaired silently to a multiple of 10
    EXPECT_FALSE(host_.Checked(kBatch));
    host_.Type(kDeviceName, "Press");
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"Press|A Series|Station=1A;PC=03;Wait=40;Batch=0|COM-B"}));
}

// Two problems at once: the resource "Gone" is not in the list, which gives a message and selects
// COM-A, and the settings text is malformed, which silently gives the dialog's own defaults. These
// differ from the server reader's wait 5 and batch 0.
TEST_F(KembrelcfgTest, AStoredDeviceOutsideTheListsOpensWithTheDefaultsAndTheFirstResource) {
    AddResource("COM-A", "");
    AddDevice("PLC", "FX Series", "Station=5;PC=FF;Wait=", "Gone", Text("").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(BoxTexts(), (Strings{Message(text::kResourceInvalid)}));
    EXPECT_EQ(host_.Text(kCommResource), "COM-A");
    EXPECT_EQ(host_.Text(kStation), "00");
    EXPECT_EQ(host_.Text(kWait), "0");
    EXPECT_TRUE(host_.Checked(kBatch));
}

// With no matching entry the list has no selection, so the stored model must survive the exchange
// on its own; otherwise OK would replace "FX3 Series" with an empty text.
TEST_F(KembrelcfgTest, AModelTheListLacksIsKept) {
    AddResource("COM-A", "");
    AddDevice("PLC", "FX3 Series", "Station=00;PC=FF;Wait=0;Batch=1", "COM-A", Text("").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Selection(kModel), ui::CB_ERR);
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"PLC|FX3 Series|Station=00;PC=FF;Wait=0;Batch=1|COM-A"}));
}

TEST_F(KembrelcfgTest, DeviceDialogsThatCannotListOrReadEndWithThreeAndCancelGivesFive) {
    ExpectDeviceDialogEndings<CKembrelDeviceDialog>();
    EXPECT_TRUE(Devices().empty());
}

// The stored address is the memory type's number, a colon, the letters and the digits, as in
// "0:X0000". VT_BOOL is also stored as its number, 11, and an input relay gets access 0 where the
// writable types below get 2.
TEST_F(KembrelcfgTest, ANewItemWithTheDefaultsIsAnInputRelay) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "Mitsubishi FX Series Item Configuration");
    EXPECT_EQ(host_.Entries(kMemoryType).size(), 15u);
    EXPECT_EQ(host_.Text(kMemoryType), "Input relay (X)");
    EXPECT_EQ(host_.Text(kValidRange), "Valid addresses: X0000 to X0377 (octal)");
    EXPECT_EQ(host_.Text(kLetters), "X");
    EXPECT_EQ(host_.Text(kHeadAddress), "0000");
    EXPECT_EQ(host_.Text(kCountLabel), "Bit count (max 160):");
    EXPECT_EQ(host_.Text(kCount), "1");
    EXPECT_FALSE(host_.Checked(kOnChange));
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Items(), (Strings{"New Item|0:X0000|VT_BOOL|11|1|0|1000.0|0"}));
    // The server's own parser must accept the text the dialog wrote; 0 means no error.
    mitsubishi::MitsubishiAddress parsed;
    EXPECT_EQ(mitsubishi::ParseMitsubishiAddress("0:X0000", parsed), 0u);
}

// The largest count is the smaller of the type's limit and what is left of its range. For D the
// limit is 64, but from D0990 to the last address D0999 there are only 10 words.
TEST_F(KembrelcfgTest, TheRangeAndTheLargestCountFollowTheTypeAndTheHeadAddress) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kMemoryType, "Data register (D)");
    EXPECT_EQ(host_.Text(kValidRange), "Valid addresses: D0000 to D0999 (decimal)");
    EXPECT_EQ(host_.Text(kLetters), "D");
    EXPECT_EQ(host_.Text(kCountLabel), "Word count (max 64):");
    // 20 is typed while 64 are still allowed, so it is the new head address that cuts the count to
    // 10.
    host_.Type(kCount, "20");
    host_.Type(kHeadAddress, "990");
    EXPECT_EQ(host_.Text(kCountLabel), "Word count (max 10):");
    EXPECT_EQ(host_.Text(kCount), "10");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"New Item|11:D0990|VT_UI2|18|10|2|1000.0|0"}));
}

// No count fits a start below the type's range, so the label shows an error in place of a maximum
// and the count of 3 falls back to 1.
TEST_F(KembrelcfgTest, AHeadAddressBelowTheFirstValidOneIsAnError) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kMemoryType, "Special data register (D)");
    host_.Type(kCount, "3");
    host_.Type(kHeadAddress, "7999");
    EXPECT_EQ(host_.Text(kCountLabel), "Word count (error):");
    EXPECT_EQ(host_.Text(kCount), "1");
}

// The digits are filled up when the focus leaves the field, so 5 becomes 005. The width depends on
// the type: three digits here, four for the X and D addresses in the other tests.
TEST_F(KembrelcfgTest, ATimerContactAddressIsShownAndStoredInThreeDigits) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kMemoryType, "Timer contact (TS)");
    host_.Type(kHeadAddress, "5");
    host_.Focus(kCount);
    EXPECT_EQ(host_.Text(kHeadAddress), "005");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"New Item|5:TS005|VT_BOOL|11|1|2|1000.0|0"}));
}

// The list offers the type even though this model has no addresses for it. The refusal therefore
// comes only on OK, as one warning, and the dialog stays open with nothing stored.
TEST_F(KembrelcfgTest, ATypeTheModelLacksHasNoRangeAndIsRefusedWithTheChecksText) {
    AddPlc("FX0N Series");
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kMemoryType, "Counter 32-bit contact (CS)");
    EXPECT_EQ(host_.Text(kValidRange), "Valid addresses: none for this model");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].type, ui::MB_ICONWARNING);
    EXPECT_FALSE(host_.Boxes()[0].text.empty());
    EXPECT_TRUE(Items().empty());
}

// The two values are stopped at different places: a count of 0 by the check, with its numbered
// message, and a rate of 10000000, one above the limit, by the exchange's range text.
TEST_F(KembrelcfgTest, ItemValuesOutsideTheLimitsAreRefused) {
    AddPlc();
    struct Case {
        int control;
        const char* value;
        std::string message;
    };
    for (const Case& c : {Case{kCount, "0", Message(32909)}, Case{kAdviseRate, "10000000", ui::RangeText("0", "9999999", false)}}) {
        SCOPED_TRACE(c.value);
        auto dialog = Item("PLC");
        const Strings texts = testing::RefusedTexts(*dialog, testing::Typing(c.control, c.value));
        ASSERT_FALSE(texts.empty());
        // Only the last text is compared, so earlier boxes do not fail the case.
        EXPECT_EQ(texts.back(), c.message);
        EXPECT_TRUE(Items().empty());
    }
}

// The model "Other" switches the limits off: 5000 input relays are stored although an FX Series
// device allows 160.
TEST_F(KembrelcfgTest, OnAnOtherModelEveryValueIsStoredUnchecked) {
    AddPlc("Other");
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kCount, "5000");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Items(), (Strings{"New Item|0:X0000|VT_BOOL|11|5000|0|1000.0|0"}));
}

// The number before the colon selects the list entry, so 11 shows "Data register (D)", and the
// field gets just the digits 0100. The rate 250.0 is shown as "250" but stored as 250.0 again, and
// a set on-change flag is stored as -1.
TEST_F(KembrelcfgTest, AnExistingItemIsReadBackAndRenamed) {
    AddPlc();
    AddItem("PLC", "Level", "11:D0100", "VT_UI2", 4, 250.0, TRUE);
    auto dialog = Item("PLC", "Level");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kMemoryType), "Data register (D)");
    EXPECT_EQ(host_.Text(kHeadAddress), "0100");
    EXPECT_EQ(host_.Text(kCount), "4");
    EXPECT_TRUE(host_.Checked(kOnChange));
    EXPECT_EQ(host_.Text(kAdviseRate), "250");
    host_.Type(kItemName, "Tank");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"Tank|11:D0100|VT_UI2|18|4|2|250.0|-1"}));
    // After OK the caller takes the result from the dialog through CopyOut, so it must carry the
    // new name and the full stored address, not the digits in the field.
    RecordDialogRequest out;
    dialog->CopyOut(out);
    EXPECT_EQ(out.name, "Tank");
    EXPECT_EQ(out.item.address, "11:D0100");
    EXPECT_EQ(out.item.count, 4);
}

TEST_F(KembrelcfgTest, ItemDialogsCancelAndUnreadableRecords) {
    AddPlc();
    ExpectItemDialogEndings<CKembrelItemDialog>("PLC");
    EXPECT_TRUE(Items().empty());
}

// The device and the resource from AddPlc are needed for the item dialog to open. That device must
// remain the only row, since neither nameless record may be written.
TEST_F(KembrelcfgTest, DevicesAndItemsNeedAName) {
    AddPlc();
    auto device = Device();
    testing::ExpectNameRequired(*device, kDeviceName, "A name must be specified in the \"Device name\" field.");
    auto item = Item("PLC");
    testing::ExpectNameRequired(*item, kItemName, "A name must be specified in the \"Item name\" field.");
    EXPECT_EQ(Devices(), (Strings{"PLC|FX Series|Station=00;PC=FF;Wait=0;Batch=1|COM-A"}));
    EXPECT_TRUE(Items().empty());
}

}  // namespace
}  // namespace qy::cfg::kembrel
