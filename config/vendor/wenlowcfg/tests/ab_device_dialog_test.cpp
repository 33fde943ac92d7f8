// Wenlowcfg's device dialog through the scripted host, on a configuration database and the dtl32.dll
// stand-in: defaults and the RSLinx driver list, what each PLC type and the block optimisation box show and
// enable, the device address text built and read back, the rows written, and the refusals (a route field
// that cannot hold its value, a gap of 231, a name or driver missing), each naming its field with nothing
// written.
#include <gtest/gtest.h>

#include "config/framework/dialog/record_values.h"
#include "config/vendor/wenlowcfg/ab_device_address.h"
#include "config/vendor/wenlowcfg/tests/wenlow_fixture.h"
#include "platform/ui/data_exchange.h"

namespace qy::wenlowcfg {
namespace {

using namespace device_control;
using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using cfg::testing::Typing;
using testing::Strings;
using ui::ScriptedHost;

// Adds nothing to the shared fixture; it is a type of its own so that these tests form a separate
// suite.
class DeviceDialogTest : public testing::WenlowTest {};

// The settings value of a device stored without any. VT_NULL carries no payload, so setting the
// type through Receive() is all it takes.
ComVariant Null() {
    ComVariant value;
    value.Receive()->vt = VT_NULL;
    return value;
}

TEST_F(DeviceDialogTest, ANewDeviceOpensWithTheDefaultsAndRSLinxsDrivers) {
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "A-B Device Configuration");
    EXPECT_EQ(host_.Text(kName), "");
    // The entries keep the order of the driver table, and the first of them is what a new device
    // starts with, as the next check shows.
    EXPECT_EQ(host_.Entries(kDriver), (Strings{"AB_ETH-1", "AB_DF1-1"}));
    EXPECT_EQ(host_.Text(kDriver), "AB_ETH-1");
    EXPECT_EQ(host_.Text(kType), "PLC-5");
    EXPECT_EQ(host_.Text(kStation), "");
    EXPECT_EQ(host_.Text(kRate), "0");
    EXPECT_EQ(host_.Text(kConnection), "LOCAL");
    // kNoChoice stands in the list for "no module": such a device gets no "/M:" part in its
    // address text.
    EXPECT_EQ(host_.Text(kModule), kNoChoice);
    for (int route : {kBridge, kLink, kGateway, kPushwheel, kChannel, kEthernet}) EXPECT_EQ(host_.Text(route), "");
    EXPECT_FALSE(host_.Checked(kKa));
    EXPECT_TRUE(host_.Checked(kBlockOptimization));
    // With these two defaults untouched, a PLC-5 is written with "/MaxBlockSize=64;/MaxGapSize=8",
    // as the address test below expects.
    EXPECT_EQ(host_.Text(kMaxBlock), "64");
    EXPECT_EQ(host_.Text(kMaxGap), "8");
    EXPECT_FALSE(host_.Visible(kStoredAddress));
    // The limits in the hints are octal: 177777 is 65535, the largest 16-bit value.
    EXPECT_EQ(host_.ToolTip(kLink), "destination link ID 0-177777 (octal)");
    // A driver list that could not be read would have left an error box here, so this also shows
    // that the listing went through.
    EXPECT_TRUE(host_.Boxes().empty());
    host_.F1(kStation);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "AllenBra.hlp");
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), cfg::kDialogCancelled);
    EXPECT_EQ(StoredDevices(), Strings{});
}

TEST_F(DeviceDialogTest, BlockOptimisationIsOfferedForPlc5AndSlc500Only) {
    struct Case {
        const char* type;
        bool grouped;
    } cases[] = {{"PLC-2", false}, {"PLC-3", false}, {"PLC-5", true}, {"PLC5-250", false}, {"SLC-500", true}};
    // One dialog goes through all the types, so each case also tests the change from the one
    // before: PLC5-250 must hide what PLC-5 showed, and SLC-500 must bring it back.
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        host_.Select(kType, c.type);
        // The box itself stays in view and is only greyed for the other types, while its limits
        // and their labels disappear.
        EXPECT_TRUE(host_.Visible(kBlockOptimization));
        EXPECT_EQ(host_.Enabled(kBlockOptimization), c.grouped);
        for (int control : {kMaxBlock, kMaxBlockLabel, kMaxGap, kMaxGapLabel}) {
            EXPECT_EQ(host_.Visible(control), c.grouped) << control;
            // The enabled state is checked only where the controls can be seen; for a hidden
            // control the test leaves it open.
            if (c.grouped) {
                EXPECT_TRUE(host_.Enabled(control)) << control;
            }
        }
    }
    // The box unticked disables the limits, ticked again enables them.
    host_.Click(kBlockOptimization);
    // This relies on the loop having ended on SLC-500, where the box can be clicked, and on the
    // tick it has had since the dialog opened. A type without grouping as the last case would
    // break these steps.
    for (int control : {kMaxBlock, kMaxBlockLabel, kMaxGap, kMaxGapLabel}) EXPECT_FALSE(host_.Enabled(control));
    host_.Click(kBlockOptimization);
    for (int control : {kMaxBlock, kMaxBlockLabel, kMaxGap, kMaxGapLabel}) EXPECT_TRUE(host_.Enabled(control));
}

// The route typed, the row written and the dialog reopened on it: the text built, and the fields read back.
TEST_F(DeviceDialogTest, TheAddressTextIsBuiltFromTheFieldsAndReadBack) {
    // The address is "AB:" and the connection, then a "/" part for each route field that is set,
    // then the station and the type without its dash, parted by commas. Channel 2 and station 12
    // on LOCAL give "AB:LOCAL/C:2,12,PLC5". With no connection chosen the whole "AB:LOCAL" goes
    // and the text starts at "/C:2". Empty fields leave no part behind.
    struct Case {
        const char* name;
        const char* type;
        std::vector<std::pair<int, const char*>> typed;
        const char* connection;
        const char* module;
        bool ka;
        const char* address;
        const char* settings;
    } cases[] = {
        {"Local", "PLC-5", {{kChannel, "2"}, {kStation, "12"}}, "LOCAL", kNoChoice, false, "AB:LOCAL/C:2,12,PLC5",
         "/MaxBlockSize=64;/MaxGapSize=8"},
        {"Direct", "PLC-5", {{kChannel, "2"}, {kStation, "12"}}, kNoChoice, kNoChoice, false, "/C:2,12,PLC5",
         "/MaxBlockSize=64;/MaxGapSize=8"},
        {"Serial", "SLC-500", {{kStation, "5"}, {kMaxBlock, "230"}, {kMaxGap, "0"}}, "DF1MASTER", "KT", true,
         "AB:DF1MASTER/M:KT/KA,5,SLC500", "/MaxBlockSize=230;/MaxGapSize=0"},
        {"Routed", "PLC-2",
         {{kBridge, "376"}, {kLink, "177777"}, {kGateway, "1"}, {kPushwheel, "8"}, {kChannel, "3"}, {kEthernet, "77"},
          {kStation, "0"}},
         "PIGATEWAY", "RM", false, "AB:PIGATEWAY/B:376/L:177777/G:1/P:8/M:RM/C:3/E:77,0,PLC2", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each opening gets its own host, and this block ends the first dialog before the
            // second one opens, so the values checked later can only come from the stored row.
            ScriptedHost host;
            auto dialog = Device();
            ASSERT_TRUE(host.Open(*dialog));
            host.Type(kName, c.name);
            host.Select(kDriver, "AB_DF1-1");
            host.Select(kType, c.type);
            host.Select(kConnection, c.connection);
            host.Select(kModule, c.module);
            // The box starts unticked and a click toggles it, so it is clicked only for the case
            // that wants it.
            if (c.ka) host.Click(kKa);
            for (const auto& [control, text] : c.typed) host.Type(control, text);
            // The fraction is cut off, not rounded: 1500.9 is stored and shown again as 1500.
            host.Type(kRate, "1500.9");
            host.ClickOk();
            ASSERT_FALSE(host.IsOpen()) << ::testing::PrintToString(BoxTexts(host));
        }
        // The settings are a column apart from the address. The PLC-2 case has NULL there although
        // its box was never unticked, because that type has no grouping.
        EXPECT_EQ(StoredDevices(), (Strings{std::string(c.name) + "|AB_DF1-1|" + c.address + "|" + c.type +
                                            "|1500|0|0|" + c.settings}));
        ScriptedHost host;
        auto dialog = Device(c.name);
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_TRUE(host.Visible(kStoredAddress));
        EXPECT_EQ(host.Text(kStoredAddress), c.address);
        EXPECT_EQ(host.Text(kConnection), c.connection);
        EXPECT_EQ(host.Text(kModule), c.module);
        EXPECT_EQ(host.Checked(kKa), c.ka);
        // For the Serial case this covers both stored texts: station 5 comes back out of the
        // address, the limits 230 and 0 out of the settings.
        for (const auto& [control, text] : c.typed) EXPECT_EQ(host.Text(control), text) << control;
        EXPECT_EQ(host.Text(kRate), "1500");
        host.Cancel();
        // StoredDevices lists the rows of earlier cases too, so this one has to go before the next
        // case compares with a list of one.
        Db().Devices().Delete(kServerName, c.name);
    }
}

TEST_F(DeviceDialogTest, StoredTextsAreReadBoundedAndWhatDoesNotParseKeepsTheField) {
    // How far a bad part reaches differs. An unknown module is passed over alone, so "/M:XY/C:3,4"
    // still yields channel 3. An unknown connection or an unknown letter such as "/Z:2" drops the
    // rest of the route, yet the station after the comma is still read: "AB:ELSEWHERE/C:2,7" gives
    // no channel but station 7. Letter case and blanks around a field do not matter, and names
    // come back in capitals. Blank text leaves the initial route, which has LOCAL as its
    // connection.
    struct Case {
        const char* text;
        DeviceRoute expected;
    } cases[] = {
        {" ab:offlink/b:7/l:1234 , 17 ,plc5", {"OFFLINK", "7", "1234", "", "", kNoChoice, "", "", false, "17"}},
        {"AB:DF1MASTER/M:KT/KA,5,SLC500", {"DF1MASTER", "", "", "", "", "KT", "", "", true, "5"}},
        {"/C:2,12,PLC5", {kNoChoice, "", "", "", "", kNoChoice, "2", "", false, "12"}},
        // Cut short: what was read stays, the rest keeps its value.
        {"AB:LOCAL/C:2/B", {"LOCAL", "", "", "", "", kNoChoice, "2", "", false, ""}},
        {"AB:LOCAL/M:K", {"LOCAL", "", "", "", "", kNoChoice, "", "", false, ""}},
        {"AB:LOCAL/M:XY/C:3,4", {"LOCAL", "", "", "", "", kNoChoice, "3", "", false, "4"}},
        {"AB:ELSEWHERE/C:2,7", {"LOCAL", "", "", "", "", kNoChoice, "", "", false, "7"}},
        {"AB:LOCAL/Z:2/C:3,7", {"LOCAL", "", "", "", "", kNoChoice, "", "", false, "7"}},
        {"AB", {kNoChoice, "", "", "", "", kNoChoice, "", "", false, ""}},
        {"   ", {"LOCAL", "", "", "", "", kNoChoice, "", "", false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The route must be a fresh one for each text: fields that do not parse keep what they
        // held, so a reused route would carry values over from the previous case.
        DeviceRoute route;
        ParseDeviceAddress(c.text, route);
        EXPECT_EQ(route, c.expected);
    }
}

TEST_F(DeviceDialogTest, AStoredDeviceOpensOnItsRowAndIsRenamedInPlace) {
    AddAbDevice("Press", "AB_DF1-1", "AB:LOCAL/C:2,12,PLC5", "PLC-5",
                cfg::TextVariant("/MaxGapSize=4").get());
    // The second row shows that the rename touches its own row only, and it serves below as the
    // device with NULL settings.
    AddAbDevice("Other", "AB_ETH-1", "/C:3,4,SLC500", "SLC-500", Null().get());
    {
        auto dialog = Device("Press");
        ASSERT_TRUE(host_.Open(*dialog));
        EXPECT_EQ(host_.Text(kDriver), "AB_DF1-1");
        EXPECT_TRUE(host_.Checked(kBlockOptimization));
        // The stored settings name only the gap. The block size then reads as 0, not as the 64 a
        // new device starts with, and OK writes it out as "/MaxBlockSize=0".
        EXPECT_EQ(host_.Text(kMaxBlock), "0");
        EXPECT_EQ(host_.Text(kMaxGap), "4");
        host_.Type(kName, "Stamp");
        host_.ClickOk();
        EXPECT_FALSE(host_.IsOpen());
    }
    // Still two rows and no "Press": the name was changed on the existing row instead of a second
    // row being added.
    EXPECT_EQ(StoredDevices(), (Strings{"Other|AB_ETH-1|/C:3,4,SLC500|SLC-500|0|0|0|NULL",
                                        "Stamp|AB_DF1-1|AB:LOCAL/C:2,12,PLC5|PLC-5|0|0|0|/MaxBlockSize=0;/MaxGapSize=4"}));
    // Settings of NULL: no grouping.
    ScriptedHost host;
    auto other = Device("Other");
    ASSERT_TRUE(host.Open(*other));
    // SLC-500 is a type that offers grouping, so it is the NULL that unticks the box here, not the
    // type.
    EXPECT_FALSE(host.Checked(kBlockOptimization));
    EXPECT_FALSE(host.Enabled(kMaxGap));
}

TEST_F(DeviceDialogTest, AStoredDriverRSLinxNoLongerHasOpensOnTheFirst) {
    // Matched whole: "AB_ETH" is not "AB_ETH-1".
    for (const char* stored : {"AB_OLD-9", "AB_ETH"}) {
        SCOPED_TRACE(stored);
        AddAbDevice("Gone", stored, "AB:LOCAL,1,PLC5", "PLC-5", Null().get());
        ScriptedHost host;
        auto dialog = Device("Gone");
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_EQ(host.Text(kDriver), "AB_ETH-1");
        host.Cancel();
        // Both rounds use the name "Gone", so the row is removed before the next round adds it
        // again.
        Db().Devices().Delete(kServerName, "Gone");
    }
}

TEST_F(DeviceDialogTest, Plc3WritesNullSettingsEvenWithTheBoxTicked) {
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.Checked(kBlockOptimization));
    host_.Type(kName, "Old");
    // A station is needed for OK to be taken: an empty one is among the refusals tested below.
    host_.Type(kStation, "3");
    host_.Select(kType, "PLC-3");
    // Changing the type leaves the tick as it was. What is written must therefore depend on the
    // type as well as on the box, or this device would get limits it cannot use.
    EXPECT_TRUE(host_.Checked(kBlockOptimization));
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    // The driver and connection were never touched, so the preselected AB_ETH-1 and LOCAL are
    // written; with no route field set, the station follows the connection directly.
    EXPECT_EQ(StoredDevices(), (Strings{"Old|AB_ETH-1|AB:LOCAL,3,PLC3|PLC-3|0|0|0|NULL"}));
}

TEST_F(DeviceDialogTest, RefusalsNameTheFieldAndWriteNothing) {
    // Makes a script that first fills in a valid name and station and then types the case's values
    // over them, so that only the tested field is wrong. The inner lambda holds a copy of the
    // values because it runs after fill has returned.
    const auto fill = [](std::vector<std::pair<int, std::string>> values) {
        return [values](ScriptedHost& host) {
            host.Type(kName, "PLC");
            host.Type(kStation, "12");
            for (const auto& [control, text] : values) host.Type(control, text);
        };
    };
    // Block size and gap share one range and so one message; 231 and -1 lie just outside it, while
    // the address test has 230 and 0 accepted.
    const std::string range = ui::RangeText("0", "230", true);
    // Most values sit one step past a limit, counted in octal: 377 follows 376, 200000 follows
    // 177777 and 100 follows 77. "18" and "9" fail as octal because 8 and 9 are no octal digits.
    // "2/L:5" and "2," hold characters that separate the parts of the address: the first would
    // read back as bridge 2 with link 5.
    struct Case {
        std::vector<std::pair<int, std::string>> values;
        std::string message;
    } cases[] = {
        {{{kMaxGap, "231"}}, range},
        {{{kMaxBlock, "-1"}}, range},
        {{{kRate, "2147483648"}}, ui::RangeText("0", "2147483647", false)},
        // A comma would make the PLC type field "PLC2" of "AB:LOCAL,5,PLC2,PLC5".
        {{{kStation, "5,PLC2"}}, "The \"Station Number (octal)\" field takes octal digits (at most 6)."},
        {{{kStation, ""}}, "The \"Station Number (octal)\" field takes octal digits (at most 6)."},
        {{{kStation, "18"}}, "The \"Station Number (octal)\" field takes octal digits (at most 6)."},
        {{{kBridge, "0"}}, "The \"Bridge Address (octal)\" field takes octal digits from 1 to 376."},
        {{{kBridge, "377"}}, "The \"Bridge Address (octal)\" field takes octal digits from 1 to 376."},
        {{{kBridge, "2/L:5"}}, "The \"Bridge Address (octal)\" field takes octal digits from 1 to 376."},
        {{{kLink, "200000"}}, "The \"Destination Link ID (octal)\" field takes octal digits from 0 to 177777."},
        {{{kGateway, "9"}}, "The \"Gateway to Final DH-485 Link (octal)\" field takes octal digits from 1 to 376."},
        {{{kPushwheel, "9"}}, "The \"Pushwheel Number\" field takes a number from 0 to 8."},
        {{{kChannel, "1"}}, "The \"Channel Number (0, 2, 3)\" field takes 0, 2 or 3."},
        {{{kChannel, "2,"}}, "The \"Channel Number (0, 2, 3)\" field takes 0, 2 or 3."},
        {{{kEthernet, "100"}},
         "The \"Ethernet Interface Station Number (octal)\" field takes octal digits from 0 to 77."},
        {{{kName, ""}}, "A name must be specified in the \"Device Name\" field."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto dialog = Device();
        EXPECT_EQ(RefusedTexts(*dialog, fill(c.values)), (Strings{c.message}));
    }
    // Without RSLinx's drivers there is no driver to write.
    SetDrivers({});
    // The name and station are valid again, so the driver is the one thing missing.
    auto none = Device();
    EXPECT_EQ(RefusedTexts(*none, fill({})), (Strings{"A comm resource must be chosen in the \"Driver Name\" field."}));
    // One check at the end covers every attempt above, since a row written by any of them would
    // still be there.
    EXPECT_EQ(StoredDevices(), Strings{});
}

TEST_F(DeviceDialogTest, RSLinxFailuresAreShownAndTheDialogGoesOn) {
    // Only the listing is made to fail. DTL_INIT still succeeds, so the list object has an
    // initialisation to undo, which the call counts at the end depend on.
    ASSERT_EQ(control_.InjectStatus(dtl_ordinal::kDriverList, 1, 24), 0);
    control_.SetStatusText(24, "DTL_E_FAIL, RSLinx went away");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    // The box quotes the text set for status 24; had the library no text for it, the quotes would
    // hold "status 24".
    EXPECT_EQ(BoxTexts(host_), (Strings{"DTL_DRIVER_LIST() Failed! \"DTL_E_FAIL, RSLinx went away\""}));
    EXPECT_EQ(host_.Entries(kDriver), Strings{});
    // RSLinx was started for the list and stopped again.
    EXPECT_EQ(control_.Calls(dtl_ordinal::kInit), 1u);
    // The dialog is still open at this point, so the list of drivers lived only for the reading
    // and its destructor has already stopped RSLinx.
    EXPECT_EQ(control_.Calls(dtl_ordinal::kUninit), 1u);
}

TEST_F(DeviceDialogTest, TheEndingsOfTheDialog) {
    // No row of this name was stored, so the dialog has to end as unreadable instead of opening on
    // a new device's defaults.
    auto gone = Device("Gone");
    cfg::testing::ExpectUnreadable(host_, *gone);
    auto cancelled = Device();
    cfg::testing::ExpectCancelled(host_, *cancelled);
    EXPECT_EQ(StoredDevices(), Strings{});
}

}  // namespace
}  // namespace qy::wenlowcfg
