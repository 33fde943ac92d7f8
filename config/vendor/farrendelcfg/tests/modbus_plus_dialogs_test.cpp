// Farrendelcfg's three dialogs through the scripted host on a configuration database of the test's own:
// defaults, lists, refusals with their messages, the rows written (read from the file, settings text and
// kind byte for byte), stored rows read back or repaired, the ends (3, 5), help, and the faults mended (the
// resource list that cannot be had, the resource matched whole, the rate and time-out held to what the row
// and the settings text carry, the transfer limit held to what the server carries, stored item addresses the
// server cannot read, empty names refused by the database, a device without a resource).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/serial/testkit/dialog_fixture.h"
#include "config/vendor/farrendelcfg/farrendel_library.h"
#include "config/vendor/farrendelcfg/modbus_plus_comm_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_device_dialog.h"
#include "config/vendor/farrendelcfg/modbus_plus_item_dialog.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/data_exchange.h"

namespace qy::farrendelcfg {
namespace {

using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using cfg::testing::Strings;
using cfg::testing::Typing;
using ui::ScriptedHost;

constexpr const char* kDefaultSettings = "Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=256;";

ComVariant Bytes(const std::string& text) {
    return moxl::testing::ByteArray(std::vector<BYTE>(text.begin(), text.end()));
}

class ModbusPlusDialogTest : public cfg::testing::DialogTest {
protected:
    ModbusPlusDialogTest()
        : DialogTest(FarrendelIdentity(), [](cfg::CommResourceLister resources) {
              return FarrendelDialogs(std::move(resources));
          }) {}

    std::unique_ptr<CModbusPlusCommDlg> Comm(const std::string& name = {}) {
        if (name.empty()) return std::make_unique<CModbusPlusCommDlg>(Library(), Db());
        return std::make_unique<CModbusPlusCommDlg>(name, Library(), Db());
    }
    std::unique_ptr<CModbusPlusDeviceDlg> Device(const std::string& name = {}) {
        if (name.empty()) return std::make_unique<CModbusPlusDeviceDlg>(Library(), Db(), Lister());
        return std::make_unique<CModbusPlusDeviceDlg>(name, Library(), Db(), Lister());
    }

    void AddResourceValue(const std::string& name, const VARIANT& settings) {
        Db().GenericResource().Select(TRUE, name, kServerName);
        Db().GenericResource().SetSettings(settings);
    }
    // A device row as another tool writes it: resource, path, rate and settings.
    void AddPlusDevice(const std::string& name, const std::string& resource, const VARIANT& settings,
                       LONG rate = 1000, const std::string& path = "DM.1.0.0.0.0") {
        const IVEXADevices& devices = Db().Devices();
        devices.Select(TRUE, kServerName, name);
        devices.SetCommResource(resource);
        devices.SetAddress(path);
        devices.SetRate(rate);
        devices.SetSettings(settings);
    }
    void AddPlusDevice(const std::string& name, const std::string& settings = kDefaultSettings) {
        AddPlusDevice(name, "MB1", cfg::TextVariant(settings).get());
    }

    // "name|resource|path|rate|flag1 flag2|kind of settings|settings" of every device.
    Strings Devices() const {
        return Rows("SELECT \"device name\" || '|' || \"comm resource\" || '|' || address || '|' || rate || '|' || "
                    "\"device flag 1\" || \"device flag 2\" || '|' || typeof(settings) || '|' || settings "
                    "FROM devices ORDER BY \"device name\"");
    }
    // "name=kind:settings" of every resource.
    Strings Resources() const {
        return Rows("SELECT \"resource name\" || '=' || typeof(settings) || ':' || settings FROM \"generic resources\" "
                    "ORDER BY \"resource name\"");
    }
    // "device|name|address|type|count|rate|change|access|bit count" of every item.
    Strings Items() const {
        return Rows("SELECT device || '|' || \"item name\" || '|' || address || '|' || \"native data type\" || '|' || "
                    "count || '|' || rate || '|' || \"on data change\" || '|' || access || '|' || "
                    "coalesce(\"bit count\", 'none') FROM items ORDER BY device, \"item name\"");
    }

    std::unique_ptr<CModbusPlusItemDlg> Item(const std::string& device, const std::string& name = {}) {
        if (name.empty()) return std::make_unique<CModbusPlusItemDlg>(device, Library(), Db());
        return std::make_unique<CModbusPlusItemDlg>(device, name, Library(), Db());
    }
    std::string Text(UINT id) const { return Library().strings->Load(id); }
};

// ---- communication resource ----

TEST_F(ModbusPlusDialogTest, ANewResourceIsAdapterZeroStoredAsTheServersText) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "QY-Modbus+ Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "New Comm Res");
    EXPECT_EQ(host_.Text(comm_control::kAdapter), "0");
    EXPECT_EQ(host_.Entries(comm_control::kAdapter), (Strings{"0", "1"}));
    EXPECT_EQ(host_.ToolTip(comm_control::kName), "name of this communication resource");
    EXPECT_EQ(host_.ToolTip(comm_control::kAdapter), "Modbus Plus host adapater number");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(dialog->Result(), cfg::kDialogOk);
    EXPECT_EQ(Resources(), (Strings{"New Comm Res=text:Adapter Number=0"}));

    auto second = Comm();
    ASSERT_TRUE(host_.Open(*second));
    host_.Type(comm_control::kName, "MB2");
    host_.Select(comm_control::kAdapter, "1");
    host_.ClickOk();
    EXPECT_EQ(Resources(), (Strings{"MB2=text:Adapter Number=1", "New Comm Res=text:Adapter Number=0"}));
}

// Whatever is stored opens as the adapter the server would use, or as 0 without a word; OK writes the text.
TEST_F(ModbusPlusDialogTest, StoredAdaptersOpenAsTheServerReadsThemOrAsZeroSilently) {
    struct Case {
        const char* what;
        ComVariant stored;
        const char* shown;
    };
    const Case cases[] = {
        {"adapter 1", cfg::TextVariant("Adapter Number=1"), "1"},
        {"a legacy byte array", Bytes("Adapter Number=1"), "1"},
        {"a legacy byte array with a NUL", Bytes(std::string("Adapter Number=1\0" "5", 18)), "1"},
        {"adapter 7", cfg::TextVariant("Adapter Number=7"), "0"},
        {"adapter -1", cfg::TextVariant("Adapter Number=-1"), "0"},
        {"no number", cfg::TextVariant("Adapter Number="), "0"},
        {"another text", cfg::TextVariant("Board ID=1"), "0"},
        {"a number beyond 32 bits", cfg::TextVariant("Adapter Number=4294967297"), "0"},
        {"nothing", ComVariant(), "0"},
        {"a number value", moxl::testing::I4(1), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddResourceValue("R", c.stored.get());
        {
            ScriptedHost host;
            auto dialog = Comm("R");
            ASSERT_TRUE(host.Open(*dialog));
            EXPECT_EQ(host.Text(comm_control::kAdapter), c.shown);
            EXPECT_TRUE(host.Boxes().empty());
            host.ClickOk();
            EXPECT_FALSE(host.IsOpen());
        }
        EXPECT_EQ(Resources(), (Strings{std::string("R=text:Adapter Number=") + c.shown}));
        Db().GenericResource().Delete("R", kServerName);
    }
}

TEST_F(ModbusPlusDialogTest, AResourceIsRenamedInPlaceAndTakenOrEmptyNamesWriteNothing) {
    AddResource("A", "Adapter Number=1");
    AddResource("Other", "Adapter Number=0");
    {
        ScriptedHost host;
        auto dialog = Comm("A");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(comm_control::kName, "B");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    EXPECT_EQ(Resources(), (Strings{"B=text:Adapter Number=1", "Other=text:Adapter Number=0"}));

    // A taken name: the database's own report, the row created by nobody.
    auto taken = Comm();
    const Strings takenTexts = RefusedTexts(*taken, Typing(comm_control::kName, "other"));
    ASSERT_EQ(takenTexts.size(), 1u);
    // An empty name, new or renamed: the database refuses it and the dialog says so.
    for (const char* opened : {"", "B"}) {
        SCOPED_TRACE(opened);
        auto empty = Comm(opened);
        const Strings texts = RefusedTexts(*empty, Typing(comm_control::kName, ""));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("must not be empty"), std::string::npos) << texts[0];
    }
    EXPECT_EQ(Resources(), (Strings{"B=text:Adapter Number=1", "Other=text:Adapter Number=0"}));
}

TEST_F(ModbusPlusDialogTest, ResourceEndsAndHelp) {
    AddResource("MB1", "Adapter Number=0");
    auto missing = Comm("Missing");
    cfg::testing::ExpectUnreadable(host_, *missing);
    auto cancelled = Comm("MB1");
    ASSERT_TRUE(host_.Open(*cancelled));
    host_.Select(comm_control::kAdapter, "1");
    host_.Cancel();
    EXPECT_EQ(cancelled->Result(), cfg::kDialogCancelled);
    EXPECT_EQ(Resources(), (Strings{"MB1=text:Adapter Number=0"}));
    auto help = Comm();
    ASSERT_TRUE(host_.Open(*help));
    host_.F1(comm_control::kAdapter);
    host_.HelpClick(comm_control::kName);
    ASSERT_EQ(host_.Helps().size(), 2u);
    EXPECT_EQ(host_.Helps()[0].file, "farrendel.hlp");
    EXPECT_EQ(host_.Helps()[0].command, ui::HELP_CONTEXTPOPUP);
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(comm_control::kAdapter));
    EXPECT_EQ(host_.Helps()[1].data, static_cast<DWORD>(comm_control::kName));
}

// ---- device ----

TEST_F(ModbusPlusDialogTest, ANewDeviceSavesTheDefaults) {
    AddResource("MB2", "Adapter Number=1");
    AddResource("MB1", "Adapter Number=0");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "QY-Modbus+ Device Configuration");
    EXPECT_EQ(host_.Text(device_control::kName), "New Device");
    EXPECT_EQ(host_.Entries(device_control::kResource), (Strings{"MB1", "MB2"}));
    EXPECT_EQ(host_.Text(device_control::kResource), "MB1");
    EXPECT_EQ(host_.Text(device_control::kPath), "DM.0.0.0.0.0");
    EXPECT_EQ(host_.Text(device_control::kRetryCount), "2");
    EXPECT_EQ(host_.Text(device_control::kRegisterWidth), "2");
    EXPECT_EQ(host_.Text(device_control::kTimeout), "1000");
    EXPECT_EQ(host_.Text(device_control::kMaxTransfer), "256");
    EXPECT_EQ(host_.Text(device_control::kRate), "1000");
    EXPECT_EQ(host_.ToolTip(device_control::kPath), "Modbus Plus transaction path");
    EXPECT_EQ(host_.ToolTip(device_control::kMaxTransfer), "maximum allowable block transfer of data bytes");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(Devices(), (Strings{std::string("New Device|MB1|DM.0.0.0.0.0|1000|00|text|") + kDefaultSettings}));

    // Every field as typed; a path the server will refuse is stored as typed too.
    auto typed = Device();
    ASSERT_TRUE(host_.Open(*typed));
    host_.Type(device_control::kName, "PLC");
    host_.Select(device_control::kResource, "MB2");
    host_.Type(device_control::kPath, "mb.7");
    host_.Type(device_control::kRetryCount, "100");
    host_.Type(device_control::kTimeout, "2147483647");
    host_.Type(device_control::kMaxTransfer, "1");
    host_.Type(device_control::kRate, "2147483647");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(Devices()[1],
              "PLC|MB2|mb.7|2147483647|00|text|Reg Width=2;Retry Count=100;Timeout=2147483647;Max Transfer=1;");
}

TEST_F(ModbusPlusDialogTest, DeviceRefusals) {
    AddResource("MB1", "Adapter Number=0");
    struct Case {
        const char* what;
        ScriptedHost::Script fill;
        std::string text;
    };
    const Case cases[] = {
        {"rate 0", Typing(device_control::kRate, "0"), "The advise rate must be greater than zero."},
        {"rate 2^31", Typing(device_control::kRate, "2147483648"), ui::RangeText("1", "2147483647", true)},
        {"4-byte registers",
         [](ScriptedHost& h) { h.Select(device_control::kRegisterWidth, "4"); },
         "The selected register width is not yet supported."},
        {"retries 101", Typing(device_control::kRetryCount, "101"), ui::RangeText("1", "100", true)},
        {"retries 0", Typing(device_control::kRetryCount, "0"), ui::RangeText("1", "100", true)},
        {"time-out 2^31", Typing(device_control::kTimeout, "2147483648"), ui::RangeText("0", "2147483647", true)},
        {"time-out 2^32 - 1", Typing(device_control::kTimeout, "4294967295"), ui::RangeText("0", "2147483647", true)},
        {"transfer 257", Typing(device_control::kMaxTransfer, "257"), ui::RangeText("1", "256", true)},
        {"transfer 0", Typing(device_control::kMaxTransfer, "0"), ui::RangeText("1", "256", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Device();
        EXPECT_EQ(RefusedTexts(*dialog, c.fill), (Strings{c.text}));
    }
    // A person cannot type a path longer than 17 characters.
    auto typed = Device();
    ASSERT_TRUE(host_.Open(*typed));
    host_.Type(device_control::kPath, "DM.255.255.255.25X");
    EXPECT_EQ(host_.Text(device_control::kPath), "DM.255.255.255.25");
    host_.Cancel();
    EXPECT_EQ(Devices(), Strings{});
}

// Stored devices: what opens, and what OK then writes or refuses (nullptr: refused with `refusal`).
TEST_F(ModbusPlusDialogTest, StoredDevicesOpenAsStoredOrWithTheServersFallback) {
    AddResource("MB1", "Adapter Number=0");
    struct Case {
        const char* what;
        ComVariant settings;
        LONG rate;
        const char* path;
        Strings shown;  // retries, width, time-out, transfer, rate, path
        std::string refusal;
        const char* written;
    };
    const std::string path18 = "DM.255.255.255.255";
    const Case cases[] = {
        {"rate 250 kept", cfg::TextVariant("Reg Width=2;Retry Count=5;Timeout=500;Max Transfer=100;"), 250,
         "DM.3", {"5", "2", "500", "100", "250", "DM.3"}, "",
         "D|MB1|DM.3|250|00|text|Reg Width=2;Retry Count=5;Timeout=500;Max Transfer=100;"},
        {"a legacy byte array", Bytes("Reg Width=2;Retry Count=7;Timeout=3000;Max Transfer=64;"), 1000, "DM.1",
         {"7", "2", "3000", "64", "1000", "DM.1"}, "",
         "D|MB1|DM.1|1000|00|text|Reg Width=2;Retry Count=7;Timeout=3000;Max Transfer=64;"},
        {"unreadable settings", cfg::TextVariant("Reg Width=2;Retry Count=5;Timeout=500;"), 1000, "DM.1",
         {"2", "2", "1000", "1000", "1000", "DM.1"}, ui::RangeText("1", "256", true), nullptr},
        {"settings of no kind of text", moxl::testing::I4(7), 1000, "DM.1",
         {"2", "2", "1000", "1000", "1000", "DM.1"}, ui::RangeText("1", "256", true), nullptr},
        {"4-byte registers", cfg::TextVariant("Reg Width=4;Retry Count=2;Timeout=1000;Max Transfer=256;"), 1000,
         "DM.1", {"2", "4", "1000", "256", "1000", "DM.1"}, "The selected register width is not yet supported.",
         nullptr},
        {"a time-out stored by %d from an unsigned one",
         cfg::TextVariant("Reg Width=2;Retry Count=2;Timeout=-1;Max Transfer=256;"), 1000, "DM.1",
         {"2", "2", "4294967295", "256", "1000", "DM.1"}, ui::RangeText("0", "2147483647", true), nullptr},
        {"a rate of 0", cfg::TextVariant(kDefaultSettings), 0, "DM.1", {"2", "2", "1000", "256", "0", "DM.1"},
         "The advise rate must be greater than zero.", nullptr},
        {"a path of 18 characters", cfg::TextVariant(kDefaultSettings), 1000, "DM.255.255.255.255",
         {"2", "2", "1000", "256", "1000", "DM.255.255.255.255"}, ui::MaxCharsText(17), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddPlusDevice("D", "MB1", c.settings.get(), c.rate, c.path);
        const Strings stored = Devices();
        {
            ScriptedHost host;
            auto dialog = Device("D");
            ASSERT_TRUE(host.Open(*dialog));
            EXPECT_TRUE(host.Boxes().empty());
            EXPECT_EQ((Strings{host.Text(device_control::kRetryCount), host.Text(device_control::kRegisterWidth),
                               host.Text(device_control::kTimeout), host.Text(device_control::kMaxTransfer),
                               host.Text(device_control::kRate), host.Text(device_control::kPath)}),
                      c.shown);
            EXPECT_EQ(host.Text(device_control::kResource), "MB1");
            host.ClickOk();
            EXPECT_EQ(host.IsOpen(), c.written == nullptr);
            EXPECT_EQ(BoxTexts(host), c.written == nullptr ? Strings{c.refusal} : Strings{});
            if (c.written == nullptr) host.Cancel();
        }
        EXPECT_EQ(Devices(), c.written != nullptr ? Strings{c.written} : stored);
        Db().Devices().Delete(kServerName, "D");
    }
}

// Unreadable settings open with a transfer the dialog does not take; the person's 1 to 256 is then saved.
TEST_F(ModbusPlusDialogTest, UnreadableSettingsAreSavedOnceTheTransferIsInRange) {
    AddResource("MB1", "Adapter Number=0");
    AddPlusDevice("D", "Retry Count=9");
    auto dialog = Device("D");
    ASSERT_TRUE(host_.Open(*dialog));
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    host_.Type(device_control::kMaxTransfer, "256");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(Devices(), (Strings{std::string("D|MB1|DM.1.0.0.0.0|1000|00|text|") + kDefaultSettings}));
}

// The stored resource is selected by its whole name only: one the list lacks selects none, and OK asks for
// one rather than write a device the server cannot load; so does a new device when there is no resource.
TEST_F(ModbusPlusDialogTest, AResourceTheListLacksIsNeverWritten) {
    AddResource("MB1", "Adapter Number=0");
    AddPlusDevice("D", "MB", cfg::TextVariant(kDefaultSettings).get(), 500, "DM.5");
    const std::string refusal = "A comm resource must be chosen in the \"Comm Resource\" field.";
    {
        ScriptedHost host;
        auto dialog = Device("D");
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_EQ(host.Text(device_control::kResource), "");
        host.Type(device_control::kRate, "750");
        host.ClickOk();
        EXPECT_TRUE(host.IsOpen());
        EXPECT_EQ(BoxTexts(host), (Strings{refusal}));
        EXPECT_EQ(host.FocusId(), device_control::kResource);
        host.Select(device_control::kResource, "MB1");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    EXPECT_EQ(Devices(), (Strings{std::string("D|MB1|DM.5|750|00|text|") + kDefaultSettings}));

    Db().GenericResource().Delete("MB1", kServerName);
    auto fresh = Device();
    EXPECT_EQ(RefusedTexts(*fresh, Typing(device_control::kName, "New")), (Strings{refusal}));
    EXPECT_EQ(Rows("SELECT \"device name\" FROM devices"), (Strings{"D"}));
}

// The resource list that cannot be had: the device is not shown (3), and no row is written, not even the
// one another dialog left selected in the library's device wrapper.
TEST_F(ModbusPlusDialogTest, WithoutTheResourceListNoDeviceOpens) {
    AddResource("MB1", "Adapter Number=0");
    AddPlusDevice("D");
    AddPlusDevice("Other");
    const Strings stored = Devices();
    const cfg::CommResourceLister throwing = []() -> std::vector<std::string> { throw std::runtime_error("no list"); };
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing" : "new");
        Db().Devices().Select(FALSE, kServerName, "Other");
        auto dialog = existing ? std::make_unique<CModbusPlusDeviceDlg>("D", Library(), Db(), throwing)
                               : std::make_unique<CModbusPlusDeviceDlg>(Library(), Db(), throwing);
        cfg::testing::ExpectUnreadable(host_, *dialog);
    }
    EXPECT_EQ(Devices(), stored);
}

TEST_F(ModbusPlusDialogTest, DeviceRenameEndsAndHelp) {
    AddResource("MB1", "Adapter Number=0");
    AddPlusDevice("D");
    AddPlusDevice("E");
    {
        ScriptedHost host;
        auto dialog = Device("D");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(device_control::kName, "D2");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    const std::string tail = std::string("|MB1|DM.1.0.0.0.0|1000|00|text|") + kDefaultSettings;
    EXPECT_EQ(Devices(), (Strings{"D2" + tail, "E" + tail}));
    auto taken = Device("E");
    EXPECT_EQ(RefusedTexts(*taken, Typing(device_control::kName, "d2")).size(), 1u);
    auto empty = Device("E");
    EXPECT_EQ(RefusedTexts(*empty, Typing(device_control::kName, "")).size(), 1u);
    EXPECT_EQ(Devices(), (Strings{"D2" + tail, "E" + tail}));
    auto missing = Device("Missing");
    cfg::testing::ExpectUnreadable(host_, *missing);
    auto cancelled = Device("E");
    cfg::testing::ExpectCancelled(host_, *cancelled);
    auto help = Device();
    ASSERT_TRUE(host_.Open(*help));
    host_.F1(device_control::kTimeout);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "farrendel.hlp");
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(device_control::kTimeout));
}

// ---- item ----

TEST_F(ModbusPlusDialogTest, ANewItemIsA4XRegisterStoredInTheServersSyntax) {
    AddPlusDevice("PLC");
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "QY-Modbus+ Item Configuration");
    EXPECT_EQ(host_.Text(item_control::kName), "New Item");
    EXPECT_EQ(host_.Text(item_control::kDevice), "PLC");
    EXPECT_EQ(host_.Text(item_control::kAddress), "1");
    EXPECT_EQ(host_.Text(item_control::kReference), "4X HReg");
    EXPECT_EQ(host_.Text(item_control::kFormat), "HEX");
    EXPECT_EQ(host_.Text(item_control::kDataType), "2-byte UInt");
    EXPECT_EQ(host_.Text(item_control::kCount), "1");
    EXPECT_EQ(host_.Text(item_control::kRate), "1000");
    EXPECT_EQ(host_.Text(item_control::kCountLabel), "Item Count");
    EXPECT_TRUE(host_.Checked(item_control::kOnDataChange));
    EXPECT_EQ(host_.ToolTip(item_control::kReference), "Modbus data reference");
    EXPECT_EQ(host_.ToolTip(item_control::kDataType), "requested data representation");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(Items(), (Strings{"PLC|New Item|4:0|VT_UI2|1|1000.0|-1|2|none"}));
}

TEST_F(ModbusPlusDialogTest, TheTypeListFollowsReferenceAndFormatKeepingTheChoiceWhenOffered) {
    AddPlusDevice("PLC");
    auto dialog = Item("PLC");
    ASSERT_TRUE(host_.Open(*dialog));
    const Strings bitsHex{"Boolean", "1-byte UInt", "2-byte UInt", "4-byte UInt", "1-byte Int", "2-byte Int",
                          "4-byte Int"};
    const Strings bitsBcd{"1-byte UInt", "2-byte UInt", "4-byte UInt"};
    const Strings registersHex{"2-byte UInt", "4-byte UInt", "2-byte Int", "4-byte Int", "4-byte Real", "8-byte Real"};
    const Strings registersBcd{"2-byte UInt", "4-byte UInt"};
    struct Step {
        const char* reference;
        const char* format;
        const char* choose;  // chosen after the change, nullptr: none
        Strings entries;
        const char* selected;
    };
    const Step steps[] = {
        {"4X HReg", "HEX", "4-byte Int", registersHex, "4-byte Int"},
        {"0X Coil", "HEX", nullptr, bitsHex, "4-byte Int"},
        {"1X ICoil", "HEX", "Boolean", bitsHex, "Boolean"},
        {"3X IReg", "HEX", nullptr, registersHex, "2-byte UInt"},
        {"3X IReg", "BCD", "4-byte UInt", registersBcd, "4-byte UInt"},
        {"0X Coil", "BCD", nullptr, bitsBcd, "4-byte UInt"},
        {"0X Coil", "HEX", "1-byte Int", bitsHex, "1-byte Int"},
        {"0X Coil", "BCD", nullptr, bitsBcd, "1-byte UInt"},
        {"4X HReg", "BCD", nullptr, registersBcd, "2-byte UInt"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.reference) + " " + s.format);
        host_.Select(item_control::kReference, s.reference);
        host_.Select(item_control::kFormat, s.format);
        if (s.choose != nullptr) host_.Select(item_control::kDataType, s.choose);
        EXPECT_EQ(host_.Entries(item_control::kDataType), s.entries);
        EXPECT_EQ(host_.Text(item_control::kDataType), s.selected);
    }
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"PLC|New Item|B:4:0|VT_UI2|1|1000.0|-1|2|none"}));
}

// Each item the device's limits refuse, with the dialog's text; nothing is written.
TEST_F(ModbusPlusDialogTest, ItemsBeyondTheDevicesLimitsAreRefusedWithTheirText) {
    AddPlusDevice("PLC");
    AddPlusDevice("Wide", "Reg Width=4;Retry Count=2;Timeout=1000;Max Transfer=256;");
    struct Case {
        const char* what;
        const char* device;
        const char* reference;
        const char* type;
        const char* address;
        const char* count;
        UINT code;
        std::string text;
    };
    const Case cases[] = {
        {"129 registers: 258 bytes", "PLC", "4X HReg", "2-byte UInt", "1", "129", 32899,
         "The address, data type, and item count require the block transfer of more bytes than the slave device "
         "supports."},
        // A transfer of 256 bytes passes the device's limit but not what one reply of the server carries.
        {"126 registers: 252 bytes", "PLC", "4X HReg", "2-byte UInt", "1", "126", 32899, ""},
        {"2048 coils: 256 bytes", "PLC", "0X Coil", "2-byte UInt", "1", "128", 32899, ""},
        {"a single bit counted twice", "PLC", "0X Coil", "Boolean", "1", "2", 32896,
         "Items must have an item count of one when accessing a single bit."},
        {"bits off a byte boundary", "PLC", "0X Coil", "2-byte UInt", "2", "1", 32897,
         "Address must be on a byte boundary when accessing bit arrays. (1, 9, 17, ..., 65529)"},
        {"inputs off a byte boundary", "PLC", "1X ICoil", "1-byte UInt", "65530", "1", 32897, ""},
        {"a type narrower than the registers", "Wide", "3X IReg", "2-byte UInt", "1", "1", 32903,
         "The specifed data type is smaller than the device's register width."},
        {"beyond the address space", "PLC", "4X HReg", "4-byte UInt", "65536", "1", 32915,
         "The Address, Item Count, and Data Type, combine to exceed the maximum range of addressable data. "
         "(1 to 65536)"},
        {"bits beyond the address space", "PLC", "1X ICoil", "2-byte UInt", "65521", "2", 32915, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Item(c.device);
        const auto fill = [&c](ScriptedHost& h) {
            h.Select(item_control::kReference, c.reference);
            h.Select(item_control::kDataType, c.type);
            h.Type(item_control::kAddress, c.address);
            h.Type(item_control::kCount, c.count);
        };
        const std::vector<ScriptedHost::Box> boxes = cfg::testing::RefusedBoxes(*dialog, fill);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Text(c.code));
        if (!c.text.empty()) {
            EXPECT_EQ(boxes[0].text, c.text);
        }
        EXPECT_EQ(boxes[0].type, ui::MB_ICONWARNING);
    }
    // The checks the lists keep an item from reaching read as the dialog words them too.
    EXPECT_EQ(Text(32900), "The data type is not supported for items with BCD data formats.");
    EXPECT_EQ(Text(32902), "The data format is invalid.");
    EXPECT_EQ(Text(32904), "The specified data type is not supported for items that reference register memory.");
    EXPECT_EQ(Items(), Strings{});
}

// What OK writes for each reference: the address text, the access and (bit references only) the bit count.
TEST_F(ModbusPlusDialogTest, ItemsAreWrittenWithTheirAccessAndBitCount) {
    AddPlusDevice("PLC");
    struct Case {
        const char* name;
        const char* reference;
        const char* format;
        const char* type;
        const char* address;
        const char* count;
        const char* written;
    };
    const Case cases[] = {
        // In the order the rows are listed in.
        {"C", "0X Coil", "HEX", "Boolean", "5", "1", "PLC|C|0:4|VT_BOOL|1|1000.0|-1|2|1"},
        {"C16", "0X Coil", "HEX", "2-byte UInt", "9", "1", "PLC|C16|0:8|VT_UI2|1|1000.0|-1|2|16"},
        {"H", "4X HReg", "HEX", "8-byte Real", "65533", "1", "PLC|H|4:65532|VT_R8|1|1000.0|-1|2|none"},
        {"I", "1X ICoil", "BCD", "4-byte UInt", "17", "2", "PLC|I|B:1:16|VT_UI4|2|1000.0|-1|0|64"},
        {"Most", "4X HReg", "HEX", "2-byte Int", "1", "125", "PLC|Most|4:0|VT_I2|125|1000.0|-1|2|none"},
        {"R", "3X IReg", "HEX", "4-byte Real", "100", "3", "PLC|R|3:99|VT_R4|3|1000.0|-1|0|none"},
    };
    Strings written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        auto dialog = Item("PLC");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(item_control::kName, c.name);
        host.Select(item_control::kReference, c.reference);
        host.Select(item_control::kFormat, c.format);
        host.Select(item_control::kDataType, c.type);
        host.Type(item_control::kAddress, c.address);
        host.Type(item_control::kCount, c.count);
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
        EXPECT_EQ(BoxTexts(host), Strings{});
        written.push_back(c.written);
    }
    EXPECT_EQ(Items(), written);

    // The rate and the flag as given.
    auto flagged = Item("PLC");
    ASSERT_TRUE(host_.Open(*flagged));
    host_.Type(item_control::kName, "Slow");
    host_.Type(item_control::kRate, "250.5");
    host_.Click(item_control::kOnDataChange);
    host_.ClickOk();
    EXPECT_EQ(Rows("SELECT rate || '|' || \"on data change\" FROM items WHERE \"item name\" = 'Slow'"),
              (Strings{"250.5|0"}));
}

// The device's limits as its row gives them: read (20 bytes), unreadable (100 bytes), 256 bytes held to
// the 250 a reply carries, and 256 when the row cannot be read at all, with a message.
TEST_F(ModbusPlusDialogTest, TheDeviceLimitsComeFromItsSettings) {
    AddPlusDevice("Small", "Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=20;");
    AddPlusDevice("Unreadable", "Reg Width=2;Max Transfer=20;");
    AddPlusDevice("Legacy", "MB1", Bytes("Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=40;").get());
    AddPlusDevice("Full");
    AddPlusDevice("NoText", "MB1", moxl::testing::I4(20).get());
    struct Case {
        const char* device;
        int largest;  // 2-byte registers
        Strings opening;
    };
    const Case cases[] = {
        {"Small", 10, {}},
        {"Unreadable", 50, {}},
        {"Legacy", 20, {}},
        {"Full", 125, {}},
        {"NoText", 125, {"Failed to access device information for sanity checks, unable to create item."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        auto refused = Item(c.device);
        const std::vector<ScriptedHost::Box> boxes =
            cfg::testing::RefusedBoxes(*refused, Typing(item_control::kCount, std::to_string(c.largest + 1)));
        ASSERT_EQ(boxes.size(), c.opening.size() + 1);
        if (!c.opening.empty()) {
            EXPECT_EQ(boxes[0].text, c.opening[0]);
            EXPECT_EQ(boxes[0].type, ui::MB_ICONWARNING);
        }
        EXPECT_EQ(boxes.back().text, Text(32899));
        ScriptedHost host;
        auto taken = Item(c.device);
        ASSERT_TRUE(host.Open(*taken));
        host.Type(item_control::kCount, std::to_string(c.largest));
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    EXPECT_EQ(Rows("SELECT device || ':' || count FROM items ORDER BY device"),
              (Strings{"Full:125", "Legacy:20", "NoText:125", "Small:10", "Unreadable:50"}));
    // A device that is not there: the database's report, and the limits of 256 bytes.
    ScriptedHost host;
    auto orphan = Item("Missing");
    ASSERT_TRUE(host.Open(*orphan));
    EXPECT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].type, ui::MB_OK);
    host.Cancel();
}

TEST_F(ModbusPlusDialogTest, StoredItemsOpenAsTheServerReadsThem) {
    AddPlusDevice("PLC");
    AddItem("PLC", "Bcd", "B:3:99", "VT_UI4", 2, 500.0);
    {
        ScriptedHost host;
        auto dialog = Item("PLC", "Bcd");
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_EQ(host.Text(item_control::kReference), "3X IReg");
        EXPECT_EQ(host.Text(item_control::kFormat), "BCD");
        EXPECT_EQ(host.Text(item_control::kAddress), "100");
        EXPECT_EQ(host.Text(item_control::kDataType), "4-byte UInt");
        EXPECT_EQ(host.Entries(item_control::kDataType), (Strings{"2-byte UInt", "4-byte UInt"}));
        EXPECT_EQ(host.Text(item_control::kCount), "2");
        EXPECT_EQ(host.Text(item_control::kRate), "500");
        host.Type(item_control::kName, "Renamed");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    EXPECT_EQ(Items(), (Strings{"PLC|Renamed|B:3:99|VT_UI4|2|500.0|0|0|none"}));
    // A type the reference's list does not offer opens as the list's first.
    AddItem("PLC", "Odd", "0:0", "VT_R8");
    {
        ScriptedHost host;
        auto dialog = Item("PLC", "Odd");
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_EQ(host.Text(item_control::kDataType), "Boolean");
        host.Cancel();
        EXPECT_EQ(dialog->Result(), cfg::kDialogCancelled);
    }
    // Addresses the server cannot read are not shown (3): no ":", a reference other than 0, 1, 3 and 4, an
    // offset that is no number or beyond the address space, too many parts.
    for (const char* address : {"17", "", "2:5", "5:0", "4:x", "4:", "4:-1", "4:65536", "B:4:1:2", "x:4"}) {
        SCOPED_TRACE(address);
        AddItem("PLC", "Bad", address, "VT_UI2");
        ScriptedHost host;
        auto dialog = Item("PLC", "Bad");
        cfg::testing::ExpectUnreadable(host, *dialog);
        EXPECT_TRUE(host.Boxes().empty());
        Db().Items().Delete(kServerName, "PLC", "Bad");
    }
    EXPECT_EQ(Rows("SELECT \"item name\" || '=' || address FROM items ORDER BY \"item name\""),
              (Strings{"Odd=0:0", "Renamed=B:3:99"}));
}

TEST_F(ModbusPlusDialogTest, ItemRenamesEndsAndHelp) {
    AddPlusDevice("PLC");
    AddItem("PLC", "A", "4:0", "VT_UI2");
    AddItem("PLC", "B", "4:1", "VT_UI2");
    auto taken = Item("PLC", "A");
    EXPECT_EQ(RefusedTexts(*taken, Typing(item_control::kName, "b")).size(), 1u);
    auto emptyName = Item("PLC");
    const Strings texts = RefusedTexts(*emptyName, Typing(item_control::kName, ""));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("must not be empty"), std::string::npos) << texts[0];
    EXPECT_EQ(Rows("SELECT \"item name\" FROM items ORDER BY \"item name\""), (Strings{"A", "B"}));
    auto missing = Item("PLC", "Missing");
    cfg::testing::ExpectUnreadable(host_, *missing);
    auto cancelled = Item("PLC", "A");
    cfg::testing::ExpectCancelled(host_, *cancelled);
    auto help = Item("PLC");
    ASSERT_TRUE(host_.Open(*help));
    host_.F1(item_control::kReference);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "farrendel.hlp");
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(item_control::kReference));
}

}  // namespace
}  // namespace qy::farrendelcfg
