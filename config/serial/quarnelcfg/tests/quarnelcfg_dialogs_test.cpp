// The S5 device and item dialogs through the scripted host on a real configuration database: defaults,
// lists that follow the procedure and the area, the address built on every change, the spins' direction,
// refusals by the field exchange, what OK writes (read back by the server's own parsers), existing rows read
// back and renamed, cancel and unreadable records.
#include <memory>
#include <string>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/quarnel/protocol/s5_address.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

namespace qy::cfg::quarnel {
namespace {

using testing::Strings;
using moxl::testing::Text;

// Reads whole rows back as single texts, so that one comparison covers all the columns a dialog is
// expected to write, including those it does not show.
class QuarnelcfgTest : public testing::DeviceItemDialogTest<CSiemensDeviceDialog, CSiemensItemDialog> {
protected:
    // "name|protocol|resource|settings" of every device row.
    Strings Devices() {
        // The columns are joined with bars in a fixed order; sorting by name keeps the expected
        // lists independent of the order of insertion.
        return Rows("SELECT \"device name\"||'|'||\"protocol\"||'|'||\"comm resource\"||'|'||\"settings\" "
                    "FROM devices ORDER BY \"device name\"");
    }
    // "name|address|native|data type|count|access|rate|on change|item flag" of every item row.
    Strings Items() {
        // In "New Item|DB0DW0KM|VT_UI2|18|1|2|0.0|0|0", 18 is the numeric data type, 1 the count
        // and 2 the access; the rate, the on-change flag and the item flag follow.
        return Rows("SELECT \"item name\"||'|'||\"address\"||'|'||\"native data type\"||'|'||\"data type\"||'|'||"
                    "\"count\"||'|'||\"access\"||'|'||\"rate\"||'|'||\"on data change\"||'|'||\"item flag\" "
                    "FROM items ORDER BY \"item name\"");
    }
    // The resource goes in first because the device row refers to it by name. The argument is the
    // Protocol number in the settings text, which decides the areas an item dialog offers; 0 is
    // 3964.
    void AddPlc(int procedure = 0) {
        AddResource("COM-A", "Port=COM1;BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0");
        AddDevice("PLC", "Siemens S5-115U", "", "COM-A",
                  Text("Protocol=" + std::to_string(procedure) + ";Retry=1;Batch=1;MaxTransfer=128").get());
    }
};

TEST_F(QuarnelcfgTest, ANewDeviceIsNamedAfterTheFirstTypeAndWritesTheServersSettings) {
    // Added in reverse order, so the expected list also shows that the names are sorted and that
    // the first sorted one is preselected.
    AddResource("Line B", "");
    AddResource("Line A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kDeviceName), "Siemens S5-90U");
    EXPECT_EQ(host_.Entries(kCommResource), (Strings{"Line A", "Line B"}));
    EXPECT_EQ(host_.Text(kCommResource), "Line A");
    EXPECT_EQ(host_.Entries(kType).size(), 11u);
    EXPECT_EQ(host_.Text(kType), "Siemens S5-90U");
    EXPECT_EQ(host_.Entries(kProtocol), (Strings{"3964", "3964(R)", "AS511"}));
    EXPECT_EQ(host_.Text(kProtocol), "3964");
    EXPECT_EQ(host_.Text(kRetry), "1");
    EXPECT_TRUE(host_.Checked(kBatch));
    EXPECT_EQ(host_.Text(kMaxTransfer), "128");
    EXPECT_TRUE(host_.Enabled(kMaxTransfer));
    EXPECT_EQ(host_.ToolTip(kRetry), "times to retry before signalling an error to the client.");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Devices(),
              (Strings{"Siemens S5-90U|Siemens S5-90U|Line A|Protocol=0;Retry=1;Batch=1;MaxTransfer=128"}));
    // The text written for an untouched dialog must parse to the server's own default settings, so
    // that the two sets of defaults cannot drift apart.
    EXPECT_EQ(s5::ParseDeviceSettings("Protocol=0;Retry=1;Batch=1;MaxTransfer=128"), s5::DeviceSettings{});
}

// The batch box starts checked, so one click clears it. The maximum is typed before that, while
// its edit is still enabled, and 64 must still reach the settings text beside Batch=0. AS511 is
// stored as 2.
TEST_F(QuarnelcfgTest, ClearingBatchReadsDisablesTheMaximumButKeepsItsValue) {
    AddResource("COM-A", "");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kProtocol, "AS511");
    host_.Type(kMaxTransfer, "64");
    host_.Click(kBatch);
    EXPECT_FALSE(host_.Enabled(kMaxTransfer));
    host_.Type(kRetry, "3");
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"Siemens S5-90U|Siemens S5-90U|COM-A|Protocol=2;Retry=3;Batch=0;MaxTransfer=64"}));
}

// The two values lie directly outside the range, one at each end. Each gets a new dialog, and
// neither may leave a row behind.
TEST_F(QuarnelcfgTest, ARetryOutsideOneToAThousandIsRefusedByTheExchange) {
    AddResource("COM-A", "");
    for (const char* retry : {"0", "1001"}) {
        SCOPED_TRACE(retry);
        auto dialog = Device();
        EXPECT_EQ(testing::RefusedTexts(*dialog, testing::Typing(kRetry, retry)),
                  (Strings{ui::RangeText("1", "1000", true)}));
        EXPECT_TRUE(Devices().empty());
    }
}

TEST_F(QuarnelcfgTest, AnExistingDeviceIsReadBackWithTheDefaultsForWhatItsSettingsLack) {
    AddResource("COM-A", "");
    AddResource("COM-B", "");
    // The settings omit MaxTransfer, so 128 has to come from the defaults, and saving writes the
    // text out in full. COM-B is the second resource, which tells a restored selection from a
    // preselected first entry.
    AddDevice("PLC", "Siemens S5-135U", "", "COM-B", Text("Protocol=1;Retry=7;Batch=0").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kDeviceName), "PLC");
    EXPECT_EQ(host_.Text(kCommResource), "COM-B");
    EXPECT_EQ(host_.Text(kType), "Siemens S5-135U");
    EXPECT_EQ(host_.Text(kProtocol), "3964(R)");
    EXPECT_EQ(host_.Text(kRetry), "7");
    EXPECT_FALSE(host_.Checked(kBatch));
    EXPECT_FALSE(host_.Enabled(kMaxTransfer));
    EXPECT_EQ(host_.Text(kMaxTransfer), "128");
    host_.Type(kDeviceName, "Press");
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"Press|Siemens S5-135U|COM-B|Protocol=1;Retry=7;Batch=0;MaxTransfer=128"}));
}

// The type list has no matching entry and so shows no selection, yet OK must write the old model
// text back and not an empty or a default one.
TEST_F(QuarnelcfgTest, AModelTextTheListLacksIsKept) {
    AddResource("COM-A", "");
    AddDevice("PLC", "S5-999", "", "COM-A", Text("Protocol=0;Retry=1;Batch=1;MaxTransfer=128").get());
    auto dialog = Device("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Selection(kType), ui::CB_ERR);
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"PLC|S5-999|COM-A|Protocol=0;Retry=1;Batch=1;MaxTransfer=128"}));
}

TEST_F(QuarnelcfgTest, DeviceDialogsThatCannotListOrReadEndWithThreeAndCancelGivesFive) {
    ExpectDeviceDialogEndings<CSiemensDeviceDialog>();
    EXPECT_TRUE(Devices().empty());
}

// The eight formats are the nine known ones without KB, which a data block does not take. The
// location controls are hidden because a block area is addressed by block and word.
TEST_F(QuarnelcfgTest, ANewItemIsAWordOfADataBlock) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Entries(kArea).size(), 10u);
    EXPECT_EQ(host_.Text(kArea), "DB - Data block");
    EXPECT_EQ(host_.Entries(kFormat).size(), 8u);
    EXPECT_EQ(host_.Text(kFormat), "KM - bit pattern");
    EXPECT_EQ(host_.Text(kAddress), "DB0DW0KM");
    EXPECT_EQ(host_.Text(kNativeType), "Unsigned 2-byte integer");
    EXPECT_EQ(host_.Text(kAccess), "Read and Write");
    EXPECT_TRUE(host_.Visible(kBlock));
    EXPECT_FALSE(host_.Visible(kLocation));
    EXPECT_FALSE(host_.Visible(kLocationLabel));
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Items(), (Strings{"New Item|DB0DW0KM|VT_UI2|18|1|2|0.0|0|0"}));
}

// Changing block, word and format must each reach the address, giving DB10DW5KF. The row then
// holds VT_I2 both as a name and as the number 2; the 2 after it is the count typed here.
TEST_F(QuarnelcfgTest, AnItemOnBlockTenWordFiveInKfIsWrittenAsTheServerReadsIt) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kBlock, "10");
    host_.Type(kWord, "5");
    host_.Select(kFormat, "KF - signed decimal");
    host_.Type(kCount, "2");
    EXPECT_EQ(host_.Text(kAddress), "DB10DW5KF");
    EXPECT_EQ(host_.Text(kNativeType), "Signed 2-byte integer");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"New Item|DB10DW5KF|VT_I2|2|2|2|0.0|0|0"}));
    // The server's own check has to accept the address the dialog built, for the procedure the
    // device uses.
    EXPECT_TRUE(s5::CheckSiemensItem("DB10DW5KF", s5::kProcedure3964));
    // The caller's copy is taken after OK and must agree with the row just written.
    RecordDialogRequest out;
    dialog->CopyOut(out);
    EXPECT_EQ(out.item.address, "DB10DW5KF");
    EXPECT_EQ(out.item.nativeDataType, "VT_I2");
    EXPECT_EQ(out.item.count, 2);
}

TEST_F(QuarnelcfgTest, TheFormatsFollowTheArea) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    // A counter leaves a single format, is read-only and swaps the block and word fields for the
    // location.
    host_.Select(kArea, "CR - Counter");
    EXPECT_EQ(host_.Entries(kFormat), (Strings{"KC - BCD counter"}));
    EXPECT_EQ(host_.Text(kAddress), "CR0KC");
    EXPECT_EQ(host_.Text(kAccess), "Read Only");
    EXPECT_TRUE(host_.Visible(kLocation));
    EXPECT_FALSE(host_.Visible(kBlock));

    // A byte area brings back the full list, now with KB as its ninth and last entry.
    host_.Select(kArea, "IB - Input byte");
    EXPECT_EQ(host_.Entries(kFormat).size(), 9u);
    EXPECT_EQ(host_.Entries(kFormat).back(), "KB - byte");
    host_.Select(kFormat, "KB - byte");
    EXPECT_EQ(host_.Text(kAddress), "IB0KB");
    // KB does not exist for data blocks, so the choice has to fall back to KM and the address must
    // follow in the same update.
    host_.Select(kArea, "DB - Data block");
    EXPECT_EQ(host_.Text(kFormat), "KM - bit pattern");
    EXPECT_EQ(host_.Text(kAddress), "DB0DW0KM");
}

TEST_F(QuarnelcfgTest, NumbersTooLargeForTheirFieldLoseTheirLastCharacters) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    // 300 is above 255, so two characters are kept, and the address is built from the shortened
    // number.
    host_.Type(kBlock, "300");
    EXPECT_EQ(host_.Text(kBlock), "30");
    EXPECT_EQ(host_.Text(kAddress), "DB30DW0KM");
    // A flag byte uses the location field, whose limit is 65535. The same 300 therefore stays, and
    // only 70000 is shortened.
    host_.Select(kArea, "FB - Flag byte");
    host_.Type(kLocation, "300");  // in range: every keystroke stays
    EXPECT_EQ(host_.Text(kLocation), "300");
    host_.Type(kLocation, "70000");
    EXPECT_EQ(host_.Text(kLocation), "7000");
    EXPECT_EQ(host_.Text(kAddress), "FB7000KM");
}

// Two steps up from 0 give 2, and the address follows because the spin writes into the edit. At
// either end the number stops instead of wrapping: 0 stays 0 going down and 255 stays 255 going
// up.
TEST_F(QuarnelcfgTest, TheUpArrowCountsUpAndTheNumbersStayInRange) {
    AddPlc();
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.SpinUp(kBlockSpin);
    host_.SpinUp(kBlockSpin);
    EXPECT_EQ(host_.Text(kBlock), "2");
    EXPECT_EQ(host_.Text(kAddress), "DB2DW0KM");
    host_.SpinDown(kWordSpin);
    EXPECT_EQ(host_.Text(kWord), "0");
    host_.Type(kBlock, "255");
    host_.SpinUp(kBlockSpin);
    EXPECT_EQ(host_.Text(kBlock), "255");
}

// The stored area IB is not offered for AS511, so the field moves to DB. The format moves with it,
// since KB is valid only in byte areas.
TEST_F(QuarnelcfgTest, AnAs511DeviceOffersTwoAreasAndOpensOtherAreasAsDataBlocks) {
    AddPlc(s5::kProcedureAS511);
    AddItem("PLC", "Input", "IB4KB", "VT_UI1", 1, 100.0, TRUE);
    auto dialog = Item("PLC", "Input");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Entries(kArea), (Strings{"DB - Data block", "AB - Absolute address"}));
    EXPECT_EQ(host_.Text(kArea), "DB - Data block");
    EXPECT_EQ(host_.Text(kFormat), "KM - bit pattern");
}

// "FB12KF" must come apart into area, location and format and be put together again unchanged.
// After the rename one row is left; its checked on-change flag reads -1 in the table, and the rate
// is still 250.0.
TEST_F(QuarnelcfgTest, AnExistingItemIsReadBackAndRenamed) {
    AddPlc();
    AddItem("PLC", "Speed", "FB12KF", "VT_I2", 3, 250.0, TRUE);
    auto dialog = Item("PLC", "Speed");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kArea), "FB - Flag byte");
    EXPECT_EQ(host_.Text(kFormat), "KF - signed decimal");
    EXPECT_EQ(host_.Text(kLocation), "12");
    EXPECT_EQ(host_.Text(kCount), "3");
    EXPECT_EQ(host_.Text(kAdviseRate), "250");
    EXPECT_TRUE(host_.Checked(kOnChange));
    EXPECT_EQ(host_.Text(kAddress), "FB12KF");
    host_.Type(kItemName, "Rate");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"Rate|FB12KF|VT_I2|2|3|2|250.0|-1|0"}));
}

TEST_F(QuarnelcfgTest, ACountAboveThirtyTwoIsRefusedAndCancelAndUnreadableRecordsWriteNothing) {
    AddPlc();
    {
        // The inner scope destroys this dialog before the next one is opened on the same host. 33
        // is the first count above the limit, and the dialog must still be open after the refusal
        // for Cancel to end it.
        auto dialog = Item("PLC");
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Type(kCount, "33");
        host_.ClickOk();
        EXPECT_TRUE(host_.IsOpen());
        EXPECT_EQ(BoxTexts(), (Strings{ui::RangeText("1", "32", true)}));
        host_.Cancel();
        EXPECT_EQ(dialog->Result(), kDialogCancelled);
    }
    // No item of this name was stored, so opening itself fails and the result tells an unreadable
    // record from a cancelled dialog.
    auto gone = Item("PLC", "Gone");
    EXPECT_FALSE(host_.Open(*gone));
    EXPECT_EQ(gone->Result(), kDialogUnreadable);
    EXPECT_TRUE(Items().empty());
}

// The order of the steps matters: the device without a resource has to be tried before AddPlc,
// which adds the first one. The item check needs AddPlc, since its dialog is opened for that
// device.
TEST_F(QuarnelcfgTest, EveryRecordNeedsANameAndADeviceAResource) {
    auto unnamed = Device();
    testing::ExpectNameRequired(*unnamed, kDeviceName, "A name must be specified in the \"Device Name\" field.");
    // No resource to choose: the server could not load the device.
    auto lonely = Device();
    EXPECT_EQ(testing::RefusedTexts(*lonely, testing::Typing(kDeviceName, "PLC")),
              (Strings{"A comm resource must be chosen in the \"Comm Resource\" field."}));
    EXPECT_TRUE(Devices().empty());
    AddPlc();
    auto item = Item("PLC");
    testing::ExpectNameRequired(*item, kItemName, "A name must be specified in the \"Item Name\" field.");
    EXPECT_TRUE(Items().empty());
}

}  // namespace
}  // namespace qy::cfg::quarnel
