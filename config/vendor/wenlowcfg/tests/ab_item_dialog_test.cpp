// Wenlowcfg's item dialog through the scripted host on a configuration database: defaults and the nine
// types, the rows written (byte order option, access, the rate as typed or left alone), an existing item
// read back and renamed in place, the attributes EditItem and RegisterItem hand out, and the refusals (a bad
// rate, count or address, no device) made before anything is written.
#include <gtest/gtest.h>

#include <cstring>

#include "config/framework/config_api.h"
#include "config/framework/query_rows.h"
#include "config/framework/record_operations.h"
#include "config/vendor/wenlowcfg/tests/wenlow_fixture.h"
#include "platform/ui/data_exchange.h"

namespace qy::wenlowcfg {
namespace {

using namespace item_control;
using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using testing::Strings;
using ui::ScriptedHost;

// Stores two devices before each test, as an item belongs to a device. With two, a preselected
// device can be told from the mere first entry: SLC is listed second.
class ItemDialogTest : public testing::WenlowTest {
protected:
    void SetUp() override {
        WenlowTest::SetUp();
        ComVariant none;
        none.Receive()->vt = VT_NULL;
        AddAbDevice("PLC5", "AB_ETH-1", "AB:LOCAL,12,PLC5", "PLC-5", none.get());
        AddAbDevice("SLC", "AB_ETH-1", "AB:LOCAL,3,SLC500", "SLC-500", none.get());
    }
    // A new item of PLC5 named Tank at N7:0, with the fill's values, then OK, which must be taken.
    void AddThroughDialog(const std::string& name, const ScriptedHost::Script& fill) {
        // The ASSERT lines in this helper leave only the helper, not the calling test, which goes
        // on and also fails on the rows it expects. The box texts are printed to show why OK was
        // refused.
        ScriptedHost host;
        auto dialog = Item("PLC5");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(kName, name);
        host.Type(kAddress, "N7:0");
        // The fill runs after the name and address are typed, so it can replace either of them, as
        // the flags test does with "B3:2/5".
        fill(host);
        host.ClickOk();
        ASSERT_FALSE(host.IsOpen()) << ::testing::PrintToString(BoxTexts(host));
    }
};

TEST_F(ItemDialogTest, ANewItemOpensWithTheDefaultsAndTheNineTypes) {
    auto dialog = Item("SLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "A-B Item Configuration");
    EXPECT_EQ(host_.Text(kName), "");
    EXPECT_EQ(host_.Entries(kDevice), (Strings{"PLC5", "SLC"}));
    // The device asked for is preselected.
    EXPECT_EQ(host_.Text(kDevice), "SLC");
    EXPECT_EQ(host_.Text(kAddress), "");
    EXPECT_EQ(host_.Entries(kType), (Strings{"Boolean", "1-byte Int", "2-byte Int", "4-byte Int", "1-byte UInt",
                                              "2-byte UInt", "4-byte UInt", "4-byte Real", "8-byte Real"}));
    // The start value is the third entry, not the first, so it has to be looked up in the list by
    // its name.
    EXPECT_EQ(host_.Text(kType), "2-byte Int");
    EXPECT_EQ(host_.Text(kCount), "1");
    EXPECT_EQ(host_.Text(kRate), "");
    EXPECT_FALSE(host_.Checked(kReadOnly));
    EXPECT_FALSE(host_.Checked(kOnChange));
    EXPECT_FALSE(host_.Checked(kBigEndian));
    // Little endian is the start value, but it reaches the database only for a character item.
    EXPECT_TRUE(host_.Checked(kLittleEndian));
    EXPECT_EQ(host_.ToolTip(kBigEndian), "big endian byte ordering of strings");
    host_.F1(kAddress);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "AllenBra.hlp");
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), cfg::kDialogCancelled);
    // A device not listed, by name or only by its start: the first.
    for (const char* device : {"Nowhere", "SL"}) {
        ScriptedHost host;
        auto elsewhere = Item(device);
        ASSERT_TRUE(host.Open(*elsewhere));
        EXPECT_EQ(host.Text(kDevice), "PLC5") << device;
    }
}

TEST_F(ItemDialogTest, TheRowsWrittenWithTheByteOrderOption) {
    // The option needs a 1-byte type and more than one element together. A has the type but one
    // element, D has two elements of 2 bytes, and both get NULL although big endian was clicked. B
    // and C meet both conditions and get the order chosen. E takes the highest count allowed, and
    // the empty rate of a new item is stored as 0.0.
    struct Case {
        const char* name;
        const char* type;
        const char* count;
        bool bigEndian;
        const char* row;
    } cases[] = {
        {"A", "1-byte UInt", "1", true, "PLC5|A|N7:0|VT_UI1|1|0.0|0|2|0|NULL"},
        {"B", "1-byte UInt", "2", true, "PLC5|B|N7:0|VT_UI1|2|0.0|0|2|0|/ByteOrder=BigEndian"},
        {"C", "1-byte Int", "3", false, "PLC5|C|N7:0|VT_I1|3|0.0|0|2|0|/ByteOrder=LittleEndian"},
        {"D", "2-byte Int", "2", true, "PLC5|D|N7:0|VT_I2|2|0.0|0|2|0|NULL"},
        {"E", "8-byte Real", "2147483647", false, "PLC5|E|N7:0|VT_R8|2147483647|0.0|0|2|0|NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddThroughDialog(c.name, [&](ScriptedHost& host) {
            host.Select(kType, c.type);
            host.Type(kCount, c.count);
            // Little endian is already selected when the dialog opens; clicking it again must
            // leave it selected, which case C relies on.
            host.Click(c.bigEndian ? kBigEndian : kLittleEndian);
        });
    }
    // Comparing the full list after the last case also shows that no later item changed an earlier
    // row.
    Strings rows;
    for (const Case& c : cases) rows.push_back(c.row);
    EXPECT_EQ(StoredItems(), rows);
}

TEST_F(ItemDialogTest, FlagsAndRateAsTyped) {
    AddThroughDialog("Bits", [](ScriptedHost& host) {
        host.Type(kAddress, "B3:2/5");
        host.Select(kType, "Boolean");
        host.Type(kRate, "250");
        host.Click(kReadOnly);
        host.Click(kOnChange);
    });
    // Notify on change is stored as -1, the Automation value for true. Read-only turns the access
    // column from the 2 of an ordinary item into 0.
    EXPECT_EQ(StoredItems(), (Strings{"PLC5|Bits|B3:2/5|VT_BOOL|1|250.0|-1|0|0|NULL"}));
}

TEST_F(ItemDialogTest, AStoredItemOpensOnItsRowKeepsAnEmptyRateAndIsRenamedInPlace) {
    AddItem("SLC", "Level", "F8:10", "VT_R4", 4, 500.0);
    AddItem("SLC", "Idle", "N7:1", "VT_I2", 1, 0.0);
    // Select makes Level the current row of the item table, and the two setters below then change
    // that row; without it they would not be aimed at Level.
    Db().Items().Select(FALSE, kServerName, "SLC", "Level");
    Db().Items().SetOptions(cfg::TextVariant("/ByteOrder=BigEndian").get());
    Db().Items().SetAccess(0);
    {
        auto dialog = Item("SLC", "Level");
        ASSERT_TRUE(host_.Open(*dialog));
        EXPECT_EQ(host_.Text(kName), "Level");
        EXPECT_EQ(host_.Text(kDevice), "SLC");
        EXPECT_EQ(host_.Text(kAddress), "F8:10");
        EXPECT_EQ(host_.Text(kType), "4-byte Real");
        EXPECT_EQ(host_.Text(kCount), "4");
        EXPECT_EQ(host_.Text(kRate), "500");
        EXPECT_TRUE(host_.Checked(kReadOnly));
        // The stored option is shown even though a 4-byte Real is no character item; it is dropped
        // only when OK writes the row.
        EXPECT_TRUE(host_.Checked(kBigEndian));
        host_.Type(kName, "Height");
        // Clearing the field does not set the rate to zero: the row below must still hold 500.0.
        host_.Type(kRate, "");
        host_.ClickOk();
        EXPECT_FALSE(host_.IsOpen());
    }
    // A rate of 0 is shown empty.
    ScriptedHost host;
    auto idle = Item("SLC", "Idle");
    ASSERT_TRUE(host.Open(*idle));
    EXPECT_EQ(host.Text(kRate), "");
    host.Cancel();
    // The last column tells a written row from an untouched one. Height went through OK, so its
    // big endian option became NULL, as its type is not a 1-byte one. Idle was cancelled and keeps
    // the empty options it was added with.
    EXPECT_EQ(StoredItems(), (Strings{"SLC|Height|F8:10|VT_R4|4|500.0|0|0|0|NULL", "SLC|Idle|N7:1|VT_I2|1|0.0|0|0|0|"}));
}

TEST_F(ItemDialogTest, RefusalsComeBeforeAnythingIsWritten) {
    AddItem("SLC", "Level", "F8:10", "VT_R4", 4, 500.0);
    // The whole list is kept for comparison, so a changed name, a changed value and an added row
    // would all show.
    const Strings before = StoredItems();
    const std::string rate = "\"Advise Rate\": ";
    // An empty item opens the dialog for a new one. The case typing "Renamed" with the rate "abc"
    // guards the order of work: if the name were written before the rate was checked, the row
    // would already be renamed when the refusal came. 2147483648 is one past the largest signed
    // 32-bit value, the upper limit of both count and rate.
    struct Case {
        std::string device;
        std::string item;
        std::vector<std::pair<int, std::string>> values;
        std::string message;
    } cases[] = {
        {"PLC5", "", {{kName, "New"}, {kAddress, "N7:0"}, {kRate, "abc"}}, rate + ui::NumberExpectedText(false)},
        {"SLC", "Level", {{kName, "Renamed"}, {kRate, "abc"}}, rate + ui::NumberExpectedText(false)},
        {"SLC", "Level", {{kRate, "-1"}}, rate + ui::RangeText("0", "2147483647", false)},
        {"SLC", "Level", {{kRate, "2147483648"}}, rate + ui::RangeText("0", "2147483647", false)},
        {"SLC", "Level", {{kCount, "0"}}, ui::RangeText("1", "2147483647", true)},
        {"SLC", "Level", {{kCount, "2147483648"}}, ui::RangeText("1", "2147483647", true)},
        {"SLC", "Level", {{kAddress, "N7:0,5,WORD"}}, "The \"Item Address\" field cannot hold a comma."},
        {"SLC", "Level", {{kAddress, ""}}, "An address must be given in the \"Item Address\" field."},
        {"SLC", "Level", {{kName, ""}}, "A name must be specified in the \"Item Name\" field."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto dialog = Item(c.device, c.item);
        EXPECT_EQ(RefusedTexts(*dialog, [&](ScriptedHost& host) {
                      for (const auto& [control, text] : c.values) host.Type(control, text);
                  }),
                  (Strings{c.message}));
        EXPECT_EQ(StoredItems(), before);
    }
    // A stored type this server has no entry for is not written back as another.
    AddItem("SLC", "Text", "A9:0", "VT_BSTR");
    auto text = Item("SLC", "Text");
    // The script types nothing. VT_BSTR matches none of the nine entries, so the list stays
    // without a choice and OK alone brings the refusal.
    EXPECT_EQ(RefusedTexts(*text, [](ScriptedHost&) {}),
              (Strings{"A data type must be chosen in the \"Data Type\" field."}));
}

TEST_F(ItemDialogTest, WithoutTheDeviceListAnExistingItemEndsWith3AndANewOneHasNoDevice) {
    AddItem("SLC", "Level", "F8:10", "VT_R4", 4, 500.0);
    // The return type must be spelled out: a body that only throws would be deduced as returning
    // void, and the lambda would not convert to a DeviceLister.
    const DeviceLister failing = []() -> std::vector<std::string> { throw std::runtime_error("no devices"); };
    // Level itself is stored, so the failing device list is the only reason this dialog can end as
    // unreadable.
    auto existing = Item("SLC", "Level", failing);
    cfg::testing::ExpectUnreadable(host_, *existing);
    auto fresh = Item("SLC", {}, failing);
    // The dialog does open here, and with a name and an address given the device is all that OK
    // can object to.
    EXPECT_EQ(RefusedTexts(*fresh, [](ScriptedHost& host) {
                  host.Type(kName, "New");
                  host.Type(kAddress, "N7:0");
              }),
              (Strings{"A device must be chosen in the \"Device Name\" field."}));
    // The device list works again for this one; now it is the item's row that does not exist.
    auto gone = Item("SLC", "Gone");
    cfg::testing::ExpectUnreadable(host_, *gone);
    // The options are still the empty text from AddItem, not the NULL that OK writes, so none of
    // the three dialogs wrote to the row.
    EXPECT_EQ(StoredItems(), (Strings{"SLC|Level|F8:10|VT_R4|4|500.0|0|0|0|"}));
}

// The attributes the entry points hand out: the rate as the text typed.
TEST_F(ItemDialogTest, TheEntryPointsHandOutTheRateAsTyped) {
    AddItem("SLC", "Level", "F8:10", "VT_R4", 4, 100.0);
    // Writable buffers of the full name size, not literals, because the entry points can hand a
    // name back through them.
    char device[kConfigNameBufferSize] = "SLC";
    char item[kConfigNameBufferSize] = "Level";
    ComVariant attributes;
    // EditItem runs its dialog to the end before it returns, so the input has to be set up as a
    // script beforehand.
    host_.SetScript([](ScriptedHost& host) {
        host.Type(kRate, "500");
        host.Click(kOnChange);
        host.ClickOk();
    });
    ASSERT_EQ(cfg::EditItem(*app_, device, item, &attributes.get()), 0u) << host_.Failure();
    ASSERT_EQ(attributes.vt(), VT_ARRAY | VT_VARIANT);
    // (0, k): the address, the type name, the count, notify on change as 1, and the rate's text.
    Strings fields;
    for (LONG k = 0; k < 5; ++k) {
        // SafeArrayGetElement takes one index for each dimension: row 0, then column k.
        const LONG indices[] = {0, k};
        ComVariant value;
        ASSERT_EQ(SafeArrayGetElement(attributes.get().parray, indices, value.Receive()), S_OK);
        // Each field is noted as its variant type and value, so a right value in a wrong type
        // fails too. A type not handled here leaves only its number and the colon.
        std::string text = std::to_string(value.vt()) + ":";
        if (value.vt() == VT_BSTR) text += cfg::FieldText(attributes.get(), 0, k);
        if (value.vt() == VT_I4) text += std::to_string(value.get().lVal);
        if (value.vt() == VT_BOOL) text += std::to_string(value.get().boolVal);
        fields.push_back(text);
    }
    // 8 is VT_BSTR, 3 is VT_I4 and 11 is VT_BOOL: the rate comes out as the text "500", the count
    // as a number.
    EXPECT_EQ(fields, (Strings{"8:F8:10", "8:VT_R4", "3:4", "11:1", "8:500"}));
    // The same rate is a number in the database, and the flag that was 1 in the attributes is -1
    // in the row.
    EXPECT_EQ(StoredItems(), (Strings{"SLC|Level|F8:10|VT_R4|4|500.0|-1|0|0|NULL"}));
    // Cancelled: 5, and the buffers as they were.
    host_.SetScript([](ScriptedHost& host) { host.Cancel(); });
    char fresh[kConfigNameBufferSize] = {};
    std::strcpy(device, "PLC5");
    // The script was replaced just before this call, as the earlier one would have clicked OK on
    // the new dialog.
    EXPECT_EQ(cfg::RegisterItem(*app_, device, fresh, nullptr), 5u);
    EXPECT_STREQ(fresh, "");
}

}  // namespace
}  // namespace qy::wenlowcfg
