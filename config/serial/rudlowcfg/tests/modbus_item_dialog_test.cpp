// The Modbus item dialog through the scripted host on a configuration database: the data-type lists, the
// limits check against the device's maximums, the address text the server reads, and the rows it must not
// touch.
#include "config/serial/rudlowcfg/modbus_item_dialog.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rudlow_dialog_fixture.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::cfg::rudlow::testing {
namespace {

// Each test drives CModbusItemDlg through host_ and then reads the "items" table with SQL, so what
// counts is the stored row and not only what the dialog reports. The devices_ and items_ wrappers
// are shared by the helpers and the dialogs and keep a current selection, which decides the row
// that a later setter writes to.
class ModbusItemDlgTest : public RudlowDialogTest {
protected:
    void SetUp() override {
        RudlowDialogTest::SetUp();
        // These maximums are what the dialog checks an item against; the refusal of a count of 101
        // further down depends on Max HRegs=100.
        AddDevice("Pump", moxl::testing::Text("Reg Width=2;Retry Count=2;Timeout=1000;Max Coils=1000;"
                                              "Max Discretes=1000;Max HRegs=100;Max IRegs=100"));
    }
    // The setters take no key, so Select must come first: they write to the row it made current.
    void AddDevice(const std::string& name, const ComVariant& settings) {
        devices_.Select(TRUE, kServerName, name);
        devices_.SetCommResource("COM1");
        devices_.SetSettings(settings.get());
    }
    std::unique_ptr<CModbusItemDlg> New(const std::string& device = "Pump") {
        return std::make_unique<CModbusItemDlg>(device, library_, *manager_, devices_, items_);
    }
    std::unique_ptr<CModbusItemDlg> Existing(const std::string& item, const std::string& device = "Pump") {
        return std::make_unique<CModbusItemDlg>(device, item, library_, *manager_, devices_, items_);
    }
    // Rate 250, count 2 and no on-data-change all differ from a new item's defaults (1000, 1,
    // checked), so a test can tell a value read from the row from a default left in a control.
    void AddItem(const std::string& name, const std::string& address, const std::string& type) {
        items_.Select(TRUE, kServerName, "Pump", name);
        items_.SetAddress(address);
        items_.SetNativeDataType(type);
        items_.SetRate(moxl::testing::R8(250.0).get());
        items_.SetCount(moxl::testing::I4(2).get());
        items_.SetOnDataChange(FALSE);
    }
    // "name|device|type|address|on change|rate|count|access|bit count" of every Modbus item, in name order.
    Strings ItemRows() {
        // In SQL, joining a NULL with || makes the whole text NULL, so the bit count goes through
        // coalesce: an item without one ends in an empty field.
        return Query("SELECT \"item name\" || '|' || \"device\" || '|' || \"native data type\" || '|' || \"address\" "
                     "|| '|' || \"on data change\" || '|' || \"rate\" || '|' || \"count\" || '|' || \"access\" || "
                     "'|' || coalesce(\"bit count\", '') FROM \"items\" WHERE \"server\" = 'Rudlow' ORDER BY 1");
    }
    // Expected refusals are taken from the server's own status texts, so the dialog must show the
    // same words as the server.
    std::string CheckText(DWORD code) { return std::string(modbus::ModbusStatusText(code)); }
};

TEST_F(ModbusItemDlgTest, ANewItemShowsTheDefaultsAndStoresAnAddressTheServerTakes) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    const std::pair<int, const char*> shown[] = {
        {kItemName, "New Item"}, {kItemDevice, "Pump"}, {kItemReference, "4X HReg"}, {kItemFormat, "HEX"},
        {kItemDataType, "2-byte UInt"}, {kItemAddress, "1"}, {kItemCount, "1"}, {kItemRate, "1000"}};
    for (const auto& [control, text] : shown) EXPECT_EQ(host_.Text(control), text) << control;
    EXPECT_TRUE(host_.Checked(kItemOnDataChange));
    EXPECT_EQ(host_.Entries(kItemDataType),
              (Strings{"2-byte UInt", "4-byte UInt", "2-byte Int", "4-byte Int", "4-byte Real", "8-byte Real"}));
    EXPECT_EQ(host_.ToolTip(kItemAddress), "phsical address of this item");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    // Register 1 of "4X HReg" becomes "4:0": the reference's digit, then the register number less
    // one. The checked box is stored as -1; an unchecked one is stored as 0.
    EXPECT_EQ(ItemRows(), (Strings{"New Item|Pump|VT_UI2|4:0|-1|1000.0|1|2|"}));
    RecordDialogRequest request;
    dialog->CopyOut(request);
    EXPECT_EQ(request.item.address, "4:0");
    EXPECT_EQ(request.item.nativeDataType, "VT_UI2");
    EXPECT_EQ(request.device, "Pump");
    // The stored text goes through the server's parser with the stored type, count 1 and access 2;
    // the lambda answers 200 whatever it is asked.
    EXPECT_NO_THROW(modbus::ParseModbusItem(request.item.address, VT_UI2, 1, 2, [](DWORD) { return 200u; }));
}

// One set of choices and its outcome. The field `stored` serves both outcomes, and the loop tells
// them apart by whether the dialog is still open after OK.
struct ItemCase {
    const char* reference;
    const char* format;
    const char* type;
    const char* address;
    const char* count;
    std::string stored;  // the row's "type|address|access|bit count", or the refusal's text
};

TEST_F(ModbusItemDlgTest, EachChoiceStoresTheServersAddressOrIsRefusedWithTheServersText) {
    // Numbers typed from 1 are stored from 0, so coil 17 becomes 0:16. Two 2-byte values read from
    // bits need 2 x 16 = 32 bits and must start on a byte: number 9 is offset 8 and passes, number
    // 10 is offset 9 and does not. BCD puts "B:" in front. A 4-byte value at 65536 would need one
    // register past the last, and 101 registers exceed the device's 100.
    const ItemCase cases[] = {
        {"0X Coil", "HEX", "Boolean", "17", "1", "VT_BOOL|0:16|2|1"},
        {"1X ICoil", "HEX", "2-byte UInt", "9", "2", "VT_UI2|1:8|0|32"},
        {"1X ICoil", "HEX", "2-byte UInt", "10", "2", CheckText(modbus::status::kBitsNotOnByteBoundary)},
        {"4X HReg", "BCD", "4-byte UInt", "101", "3", "VT_UI4|B:4:100|2|"},
        {"3X IReg", "HEX", "4-byte Real", "65536", "1", CheckText(modbus::status::kBeyondAddressRange)},
        {"4X HReg", "HEX", "2-byte UInt", "1", "101", CheckText(modbus::status::kTransferTooLarge)},
    };
    int n = 0;
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Rows of accepted cases stay in the table, so each case needs a name of its own for the
        // query below to find only its row.
        const std::string name = "Item " + std::to_string(++n);
        auto dialog = New();
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Type(kItemName, name);
        // Reference and format come before the data type because they decide which types are
        // listed; a type chosen first could be replaced by the new list's first entry.
        host_.Select(kItemReference, c.reference);
        host_.Select(kItemFormat, c.format);
        host_.Select(kItemDataType, c.type);
        host_.Type(kItemAddress, c.address);
        host_.Type(kItemCount, c.count);
        // The host keeps the boxes of earlier cases, so only the growth from here on belongs to
        // this OK.
        const std::size_t boxes = host_.Boxes().size();
        host_.ClickOk();
        const Strings rows = Query("SELECT \"native data type\" || '|' || \"address\" || '|' || \"access\" || '|' || "
                                   "coalesce(\"bit count\", '') FROM \"items\" WHERE \"item name\" = '" + name + "'");
        // A wrong outcome fails in either branch: an accepted item's row never equals a refusal
        // text, and a refused item's box never equals a row text. Cancel closes the refused dialog
        // so that the next case can open its own.
        if (host_.IsOpen()) {
            ASSERT_EQ(host_.Boxes().size(), boxes + 1);
            EXPECT_EQ(host_.Boxes().back().text, c.stored);
            EXPECT_EQ(host_.Boxes().back().type, ui::MB_ICONWARNING);
            EXPECT_TRUE(rows.empty());
            host_.Cancel();
        } else {
            EXPECT_EQ(rows, (Strings{c.stored}));
        }
    }
}

TEST_F(ModbusItemDlgTest, AnEmptyNameIsRefusedNamingTheField) {
    auto dialog = New();
    cfg::testing::ExpectNameRequired(*dialog, kItemName, "A name must be specified in the \"Item Name\" field.");
    // The empty table shows that the name is checked before anything is written.
    EXPECT_TRUE(ItemRows().empty());
}

// The selection survives a change of list by its text: it stays if the new list has the same
// entry, otherwise the first entry is taken.
TEST_F(ModbusItemDlgTest, TheDataTypeListFollowsTheReferenceAndFormat) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Select(kItemFormat, "BCD");
    EXPECT_EQ(host_.Entries(kItemDataType), (Strings{"2-byte UInt", "4-byte UInt"}));
    host_.Select(kItemFormat, "HEX");
    host_.Select(kItemReference, "0X Coil");
    EXPECT_EQ(host_.Text(kItemDataType), "2-byte UInt");  // in the new list: kept
    host_.Select(kItemReference, "4X HReg");
    // A real type is listed for registers in HEX but not for coils, so this choice cannot survive
    // the next change of reference.
    host_.Select(kItemDataType, "4-byte Real");
    host_.Select(kItemReference, "0X Coil");
    EXPECT_EQ(host_.Text(kItemDataType), "Boolean");  // not in it: the first
}

TEST_F(ModbusItemDlgTest, AnExistingItemIsReadIntoTheControlsAndRenamed) {
    // "B:3:7" is read back as format BCD, reference 3X and register 7 + 1 = 8.
    AddItem("Level", "B:3:7", "VT_UI4");
    auto dialog = Existing("Level");
    ASSERT_TRUE(host_.Open(*dialog));
    const std::pair<int, const char*> shown[] = {
        {kItemName, "Level"}, {kItemReference, "3X IReg"}, {kItemFormat, "BCD"}, {kItemDataType, "4-byte UInt"},
        {kItemAddress, "8"},  {kItemCount, "2"},           {kItemRate, "250"}};
    for (const auto& [control, text] : shown) EXPECT_EQ(host_.Text(control), text) << control;
    EXPECT_FALSE(host_.Checked(kItemOnDataChange));
    host_.Type(kItemName, "Level 2");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    // A single row under the new name shows that the rename changed the existing row and did not
    // add a second one. The address makes the round trip unchanged, from 7 to 8 and back to 7.
    EXPECT_EQ(ItemRows(), (Strings{"Level 2|Pump|VT_UI4|B:3:7|0|250.0|2|0|"}));
}

TEST_F(ModbusItemDlgTest, AStoredAddressTheServerRefusesIsShownForCorrectionAndNeverReplacedOnOk) {
    // In turn: no reference part, a reference that is not known, an offset that is no number, and
    // one of twenty digits, too large even for 64 bits. Only the second is reported as a bad
    // reference.
    const std::pair<const char*, DWORD> cases[] = {
        {"17", modbus::status::kAddressInvalid},
        {"7:5", modbus::status::kReferenceInvalid},
        {"4:x", modbus::status::kAddressInvalid},
        {"4:99999999999999999999", modbus::status::kAddressInvalid},
    };
    int n = 0;
    for (const auto& [address, code] : cases) {
        SCOPED_TRACE(address);
        const std::string name = "Odd " + std::to_string(++n);
        AddItem(name, address, "VT_UI2");
        const Strings stored = ItemRows();
        auto dialog = Existing(name);
        // Counted before Open, because the first notice comes while the dialog opens and the
        // second only on OK.
        const std::size_t boxes = host_.Boxes().size();
        ASSERT_TRUE(host_.Open(*dialog));
        ASSERT_EQ(host_.Boxes().size(), boxes + 1);
        EXPECT_EQ(host_.Boxes().back().text, CheckText(code));
        // With nothing readable to split, the reference shows 4X HReg and the address control
        // holds the whole stored text, so the person sees what is in the row.
        EXPECT_EQ(host_.Text(kItemReference), "4X HReg");
        EXPECT_EQ(host_.Text(kItemAddress), address);
        // OK as it stands: refused, naming the field; the row keeps its address.
        host_.ClickOk();
        EXPECT_TRUE(host_.IsOpen());
        ASSERT_EQ(host_.Boxes().size(), boxes + 2);
        EXPECT_EQ(host_.Boxes().back().text, std::string("The \"Address\" stored, \"") + address +
                                                 "\", is none the server can read: type the register number (1 to 65536).");
        EXPECT_EQ(host_.FocusId(), kItemAddress);
        EXPECT_EQ(ItemRows(), stored);
        // The person's register, also one that reads like the stored text, is then written.
        host_.Type(kItemAddress, "17");
        host_.ClickOk();
        EXPECT_EQ(dialog->Result(), kDialogOk);
        // Rows come in name order, so the last one is the current "Odd n".
        EXPECT_EQ(ItemRows().back(), name + "|Pump|VT_UI2|4:16|0|250.0|2|2|");
    }
}

TEST_F(ModbusItemDlgTest, WithoutTheDevicesMaximumsNothingIsWrittenToAnyRow) {
    AddItem("Other", "4:5", "VT_UI2");  // the row the wrapper has selected last
    // The settings are a number and not a text, so no maximums can be read from them.
    AddDevice("Numbered", moxl::testing::I4(5));
    items_.Select(TRUE, kServerName, "Numbered", "Level");
    items_.SetAddress("4:1");
    // Leaves the shared wrapper on "Other", so a dialog that wrote without first selecting its own
    // row would change this one and fail the last comparison.
    items_.Select(FALSE, kServerName, "Pump", "Other");
    const Strings before = ItemRows();

    auto existing = Existing("Level", "Numbered");
    ASSERT_TRUE(host_.Open(*existing));
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, "Failed to access device information for sanity checks, unable to create item.");
    host_.Type(kItemName, "Renamed");
    // The notice at opening does not close the dialog; OK must refuse again with a second box and
    // leave the name as it was.
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(host_.Boxes().size(), 2u);
    host_.Cancel();

    auto fresh = New("Ghost");  // no such device
    ASSERT_TRUE(host_.Open(*fresh));
    EXPECT_EQ(host_.Boxes().size(), 3u);
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(ItemRows(), before);
}

TEST_F(ModbusItemDlgTest, CancelAndAMissingItemWriteNothing) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), kDialogCancelled);
    auto missing = Existing("Gone");
    // An item that is not in the table makes Open fail, with a result distinct from a person's
    // cancel.
    EXPECT_FALSE(host_.Open(*missing));
    EXPECT_EQ(missing->Result(), kDialogUnreadable);
    EXPECT_TRUE(ItemRows().empty());
}

}  // namespace
}  // namespace qy::cfg::rudlow::testing
