// Sarnetcfg's three dialogs through the scripted host on a configuration database, with the Applicom board
// library's stand-in set up through its control exports and the item-syntax stand-ins: defaults, lists,
// statuses after each keystroke, refusals with their messages, the rows written, stored values repaired, and
// the faults mended (a local board or resource taken, the protocol byte read unsigned, the resource matched
// whole, the mode taken on every change, an unreadable resource, the ranges of the equipment and the rate,
// an item dialog without a device context).
#include <gtest/gtest.h>

#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/list_queries.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/applicom_device_dialog.h"
#include "config/vendor/sarnetcfg/applicom_item_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_library.h"
#include "platform/applicom/applicom_control.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "platform/ui/data_exchange.h"
#include "servers/vendor/applicom/tests/applicom_paths.h"

namespace qy::sarnetcfg {
namespace {

using cfg::testing::BoxTexts;
using cfg::testing::RefusedBoxes;
using cfg::testing::RefusedTexts;
using cfg::testing::Strings;
using cfg::testing::Typing;

constexpr int kTelemecanique = 6;  // "Client UNI-TELWAY", family Telemecanique: ITEMTSX (8), ITEMAPRL (1)

// A stand-in library and the dialogs over it. Board 1: channel 0 runs protocol 6 with equipment 5 known,
// 6 without information; channel 1 reports "none" (0xFF). Board 2: channel 0 runs protocol 6 too.
class ApplicomDialogTest : public cfg::testing::DialogTest {
protected:
    // The lambda is handed over while the base class is still being built, before boards_ and the
    // other members exist. It uses this, so the base has to keep it for later and not run it in
    // its own constructor.
    ApplicomDialogTest()
        : DialogTest(SarnetIdentity(), [this](cfg::CommResourceLister resources) {
              return SarnetDialogs(std::move(resources), Devices(), boards_);
          }) {}

    // The path is set and the DLL loaded before boards_.Start(), so that the bare-name load finds
    // this same module and the boards see what control_ sets up. A failed ASSERT ends SetUp early
    // and skips the test body, yet TearDown still runs.
    void SetUp() override {
        DialogTest::SetUp();
        paths_.OnPath(QY_APPLICOM_DIR);
        module_ = LoadLibrary((std::string(QY_APPLICOM_DIR) + "/Applicom.dll").c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(control_.Bind(module_));
        control_.Reset();
        ASSERT_EQ(control_.AddBoard(1), 0);
        ASSERT_EQ(control_.AddBoard(2), 0);
        ASSERT_EQ(control_.SetChannel(0, kTelemecanique), 0);
        ASSERT_EQ(control_.SetChannel(1, 0xFF), 0);
        // Channels are numbered through across the boards, four to a board: board 2, channel 0 is
        // (2 - 1) * 4 + 0 = 4.
        ASSERT_EQ(control_.SetChannel(4, kTelemecanique), 0);
        // Equipment 5 gets a state the device dialog shows as "Valid", and 6 gets -1, shown as
        // "Unknown". An equipment that is not set here, such as 7, shows as "Invalid".
        ASSERT_EQ(control_.SetEquipment(0, 5, 3), 0);
        ASSERT_EQ(control_.SetEquipment(0, 6, -1), 0);
        boards_.Start();
    }
    void TearDown() override {
        // After FreeStandIn this is a second Stop on the same object, so ApplicomBoards has to
        // accept being stopped twice.
        boards_.Stop();
        // module_ is null when the load failed or when FreeStandIn has already released it; the
        // test keeps the handle from being freed twice.
        if (module_ != nullptr) FreeLibrary(module_);
        DialogTest::TearDown();
    }

    // The full stand-in released, so that a bare-name load looks for a file again.
    void FreeStandIn() {
        // Both holds on the DLL must go, the one boards_ took in Start and the fixture's own from
        // LoadLibrary. While one remains, a bare-name load returns the module still in memory.
        // control_ was bound to that module, so it must not be used after this.
        boards_.Stop();
        FreeLibrary(module_);
        module_ = nullptr;
    }
    DeviceLister Devices() {
        // The names are fetched when the lister is called, not when it is made, so a dialog also
        // sees devices a test adds after building it.
        return [this] { return cfg::ServerDeviceNames(*app_); };
    }
    std::unique_ptr<CCommDialog> Comm(const std::string& name = {}) {
        // An empty name picks the constructor for a new record; a given name opens the stored row.
        // Device() below works the same way.
        if (name.empty()) return std::make_unique<CCommDialog>(Library(), Db(), Lister(), boards_);
        return std::make_unique<CCommDialog>(name, Library(), Db(), Lister(), boards_);
    }
    std::unique_ptr<CDeviceDialog> Device(const std::string& name = {}) {
        if (name.empty()) return std::make_unique<CDeviceDialog>(Library(), Db(), Lister(), Devices(), boards_);
        return std::make_unique<CDeviceDialog>(name, Library(), Db(), Lister(), Devices(), boards_);
    }
    void AddApplicomDevice(const std::string& name, const std::string& resource, const std::string& address,
                           const std::string& settings) {
        // The temporary variant lives until the end of this full expression, so the pointer from
        // get() stays valid for the whole AddDevice call.
        AddDevice(name, resource, address, cfg::TextVariant(settings).get());
    }

    applicom::test::ApplicomPaths paths_;
    HMODULE module_ = nullptr;
    ApplicomControl control_;
    ApplicomBoards boards_;
};

// ---- communication resource ----

TEST_F(ApplicomDialogTest, ANewResourceShowsItsChannelsProtocolAndStoresIt) {
    // A new resource starts on board 1, channel 0 in Image mode, and the status is filled from
    // what that channel reports: protocol 6, "Client UNI-TELWAY".
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "Applicom Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "New Resource");
    EXPECT_EQ(host_.Text(comm_control::kBoard), "1");
    EXPECT_EQ(host_.Text(comm_control::kChannel), "0");
    EXPECT_EQ(host_.Text(comm_control::kMode), "Image");
    EXPECT_EQ(host_.Text(comm_control::kStatus), "Client UNI-TELWAY");
    EXPECT_EQ(host_.ToolTip(comm_control::kBoard), "board ID as configured by DIP switches on the board");
    // The channel reporting 0xFF: "none", stored as 255 (never -1).
    host_.Select(comm_control::kChannel, "1");
    EXPECT_EQ(host_.Text(comm_control::kStatus), "Channel invalid or in slave mode");
    host_.Type(comm_control::kName, "B1C1");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(dialog->Result(), cfg::kDialogOk);
    // Image is stored as Mode=1. The protocol is the one read from the chosen channel; the user
    // has no field to type it in.
    EXPECT_EQ(ResourceRows(), (Strings{"B1C1=Board ID=1;Channel Number=1;Mode=1;Protocol=255"}));
}

// Each of the three steps depends on the rows left before it: L1 occupies board 1, the second step
// adds L2 on board 2, and the third reopens L1. The final comparison therefore covers them
// together.
TEST_F(ApplicomDialogTest, OneLocalResourcePerBoard) {
    AddResource("L1", "Board ID=1;Channel Number=0;Mode=0;Protocol=6");
    {
        // Choosing Local on board 1: refused with 402, back to Image.
        auto dialog = Comm();
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Select(comm_control::kMode, "Local");
        EXPECT_EQ(BoxTexts(host_), (Strings{"The resource 'L1' for board 1 is already configured for local mode!\r\n"
                                            "Only one local mode resource can exist per Applicom board."}));
        // The refusal puts the old mode back on screen, so the dialog does not go on showing a
        // choice it has rejected.
        EXPECT_EQ(host_.Text(comm_control::kMode), "Image");
        host_.Cancel();
    }
    {
        // Local on board 2, then board 1 chosen: refused, board 2 kept; the row is board 2's own database.
        ui::ScriptedHost host;
        auto dialog = Comm();
        ASSERT_TRUE(host.Open(*dialog));
        // Board 2 has to be chosen before Local. A new dialog starts on board 1, where L1 would
        // make the choice of Local fail at once.
        host.Select(comm_control::kBoard, "2");
        host.Select(comm_control::kMode, "Local");
        EXPECT_EQ(host.Text(comm_control::kStatus), kLocalStatus);
        EXPECT_FALSE(host.Enabled(comm_control::kChannel));
        host.Select(comm_control::kBoard, "1");
        EXPECT_EQ(host.Text(comm_control::kBoard), "2");
        // This host belongs to the block, so its single box is the refusal of board 1; the box
        // from the step above went to host_.
        EXPECT_EQ(host.Boxes().size(), 1u);
        host.Type(comm_control::kName, "L2");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    {
        // L1 reopened and saved: its own row is not another's.
        ui::ScriptedHost host;
        auto dialog = Comm("L1");
        ASSERT_TRUE(host.Open(*dialog));
        EXPECT_EQ(host.Text(comm_control::kStatus), kLocalStatus);
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
        EXPECT_TRUE(host.Boxes().empty());
    }
    // L1 is unchanged by its own save. L2 carries channel 0, as the channel box is disabled in
    // Local mode, and protocol 6, which is what channel 0 of board 2 reports.
    EXPECT_EQ(ResourceRows(), (Strings{"L1=Board ID=1;Channel Number=0;Mode=0;Protocol=6",
                                       "L2=Board ID=2;Channel Number=0;Mode=0;Protocol=6"}));
}

TEST_F(ApplicomDialogTest, StoredResourcesOutOfRangeOpenWithTheDefaults) {
    const std::string repaired = "One or more Applicom resource attributes is invalid!  Using default settings.";
    // A single bad field is repaired on its own: Mode=4 becomes 1 while channel 1 stays, and
    // protocol becomes 255 because that channel reports none. When a field is absent, as in the
    // last case, the text does not parse and the whole record falls back to the defaults, so there
    // channel 1 becomes 0.
    struct Case {
        const char* stored;
        bool message;
        // The row expected after OK. In Image mode the stored protocol gives way to the channel's:
        // Protocol=3 on board 2 is saved as 6 without a message, since a differing protocol does
        // not count as invalid.
        const char* written;
    } cases[] = {
        {"Board ID=2;Channel Number=0;Mode=1;Protocol=3", false, "R=Board ID=2;Channel Number=0;Mode=1;Protocol=6"},
        {"Board ID=9;Channel Number=0;Mode=1;Protocol=6", true, "R=Board ID=1;Channel Number=0;Mode=1;Protocol=6"},
        {"Board ID=-2147483648;Channel Number=7;Mode=1;Protocol=6", true,
         "R=Board ID=1;Channel Number=0;Mode=1;Protocol=6"},
        // Local: the stored protocol is kept, a negative one (a signed read of "none") becomes 255.
        {"Board ID=2;Channel Number=0;Mode=0;Protocol=-1", true, "R=Board ID=2;Channel Number=0;Mode=0;Protocol=255"},
        {"Board ID=2;Channel Number=0;Mode=0;Protocol=29", false, "R=Board ID=2;Channel Number=0;Mode=0;Protocol=29"},
        {"Board ID=1;Channel Number=1;Mode=4;Protocol=6", true, "R=Board ID=1;Channel Number=1;Mode=1;Protocol=255"},
        {"Board ID=1;Channel Number=1", true, "R=Board ID=1;Channel Number=0;Mode=1;Protocol=6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        AddResource("R", c.stored);
        {
            ui::ScriptedHost host;
            auto dialog = Comm("R");
            ASSERT_TRUE(host.Open(*dialog));
            EXPECT_EQ(BoxTexts(host), c.message ? Strings{repaired} : Strings{});
            if (c.message) {
                // The caption is looked at only when a box is expected, because indexing the empty
                // list of a silent case would be undefined.
                EXPECT_EQ(host.Boxes()[0].caption, "Applicom Resource Error");
            }
            host.ClickOk();
        }
        EXPECT_EQ(ResourceRows(), (Strings{c.written}));
        // The cases share the name "R", so the row has to go before the next AddResource.
        Db().GenericResource().Delete("R", kServerName);
    }
}

TEST_F(ApplicomDialogTest, ResourceRefusalsEndsAndHelp) {
    auto named = Comm();
    EXPECT_EQ(RefusedTexts(*named, Typing(comm_control::kName, "")), (Strings{"You must enter a name!"}));
    AddResource("Taken", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    auto duplicate = Comm();
    // Only the number of boxes is checked for a duplicate name, not the wording; the comparison
    // below shows that the existing row was not overwritten.
    EXPECT_EQ(RefusedBoxes(*duplicate, Typing(comm_control::kName, "Taken")).size(), 1u);
    EXPECT_EQ(ResourceRows(), (Strings{"Taken=Board ID=1;Channel Number=0;Mode=1;Protocol=6"}));
    auto missing = Comm("Missing");
    cfg::testing::ExpectUnreadable(host_, *missing);
    auto cancelled = Comm("Taken");
    cfg::testing::ExpectCancelled(host_, *cancelled);
    auto help = Comm();
    ASSERT_TRUE(host_.Open(*help));
    // F1 asks for help by control: the file comes from the library's identity and the data is the
    // id of the control that has the focus. Changing a control id therefore changes the help topic
    // requested.
    host_.F1(comm_control::kBoard);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].file, "sarnet.hlp");
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(comm_control::kBoard));
}

// ---- device ----

TEST_F(ApplicomDialogTest, ANewDeviceTakesTheFirstResourceItsSyntaxesAndTheEquipmentStatus) {
    // The two resources are added in reverse order of their names, so that "A-Local" coming up
    // first proves the list is sorted and not shown in order of insertion.
    AddResource("B1C0", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddResource("A-Local", "Board ID=2;Channel Number=0;Mode=0;Protocol=6");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Caption(), "Applicom Device Configuration");
    // The sorted list's first: the Local resource.
    EXPECT_EQ(host_.Text(device_control::kResource), "A-Local");
    EXPECT_EQ(host_.Entries(device_control::kSyntax), (Strings{"Standard"}));
    EXPECT_FALSE(host_.Enabled(device_control::kEquipment));
    EXPECT_EQ(host_.Text(device_control::kStatus), kLocalStatus);
    EXPECT_EQ(host_.Text(device_control::kRate), "1000");
    host_.Select(device_control::kResource, "B1C0");
    // Protocol 6 belongs to the Telemecanique family, which brings two item syntaxes. They follow
    // "Standard", the one entry a Local resource offers.
    EXPECT_EQ(host_.Entries(device_control::kSyntax),
              (Strings{"Standard", "Telemecanique (ITEMTSX.DLL)", "Telemecanique (ITEMAPRL.DLL)"}));
    EXPECT_TRUE(host_.Enabled(device_control::kEquipment));
    // The texts run through the outcomes: nothing typed, equipment 5 set up as known, 6 set up
    // with -1, 7 not set up at all, and 256, one above the highest number accepted.
    struct Keystroke {
        const char* text;
        const char* status;
    } keystrokes[] = {{"", "Invalid"}, {"5", "Valid"}, {"6", "Unknown"}, {"7", "Invalid"}, {"256", "Invalid"}};
    for (const Keystroke& k : keystrokes) {
        host_.Type(device_control::kEquipment, k.text);
        EXPECT_EQ(host_.Text(device_control::kStatus), k.status) << k.text;
    }
    // The loop has left 256 in the box, which OK would refuse with the range message, so a number
    // in range is typed again.
    host_.Type(device_control::kEquipment, "6");
    host_.Select(device_control::kSyntax, "Telemecanique (ITEMAPRL.DLL)");
    host_.Type(device_control::kName, "PLC");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    // An "Unknown" status is advice only: the device is saved.
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|B1C0|6||1000|Mode=1;Syntax=1"}));
}

TEST_F(ApplicomDialogTest, DeviceRefusals) {
    const std::string local403 = "The resource 'L' is in local mode and already has a device, 'D1', configured!\r\n"
                                 "Only one device may exist per local mode resource.";
    {
        // No resource at all: 503.
        auto dialog = Device();
        EXPECT_EQ(RefusedTexts(*dialog, [](ui::ScriptedHost&) {}),
                  (Strings{"You must specify the communications resource for this device."}));
    }
    // "I" sorts first, so the dialogs of the cases start on a usable Image resource and each
    // script spoils just one thing. "Z-Bad" has board 12, outside 1 to 8.
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddResource("L", "Board ID=2;Channel Number=0;Mode=0;Protocol=6");
    AddResource("Z-Bad", "Board ID=12;Channel Number=0;Mode=1;Protocol=6");
    // D1 takes the single place the Local resource "L" has; both 403 refusals below depend on it.
    AddApplicomDevice("D1", "L", "0", "Mode=0;Syntax=0");
    struct Case {
        const char* what;
        ui::ScriptedHost::Script fill;
        Strings texts;
    } cases[] = {
        {"empty name", [](ui::ScriptedHost& h) { h.Type(device_control::kName, ""); }, {"You must enter a name!"}},
        {"equipment 256",
         [](ui::ScriptedHost& h) { h.Type(device_control::kEquipment, "256"); },
         {ui::RangeText("0", "255", true)}},
        {"rate 2^31",
         [](ui::ScriptedHost& h) { h.Type(device_control::kRate, "2147483648"); },
         {ui::RangeText("0", "2147483647", true)}},
        {"a resource whose settings cannot be read",
         [](ui::ScriptedHost& h) {
             // The choice itself is allowed: the dialog falls back to "Standard" and "Invalid"
             // without a box, and the message comes at OK.
             h.Select(device_control::kResource, "Z-Bad");
             EXPECT_EQ(h.Entries(device_control::kSyntax), (Strings{"Standard"}));
             EXPECT_EQ(h.Text(device_control::kStatus), "Invalid");
         },
         {"The settings of the resource 'Z-Bad' cannot be read.\nChoose another resource or correct this one."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = Device();
        EXPECT_EQ(RefusedTexts(*dialog, c.fill), c.texts);
    }
    {
        // Choosing the Local resource that has its device: 403, and the choice goes back.
        auto dialog = Device();
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Select(device_control::kResource, "L");
        EXPECT_EQ(BoxTexts(host_), (Strings{local403}));
        // The choice returns to "I", the resource shown before, not to an empty box.
        EXPECT_EQ(host_.Text(device_control::kResource), "I");
        host_.Cancel();
    }
    // A second device stored on it: refused again at OK.
    AddApplicomDevice("D2", "L", "0", "Mode=0;Syntax=0");
    // D2 is written straight to the database, past the dialog's check when a resource is chosen.
    // The same rule must therefore be applied again at OK, even though the user changes nothing.
    auto second = Device("D2");
    EXPECT_EQ(RefusedTexts(*second, [](ui::ScriptedHost&) {}), (Strings{local403}));
    // Just the two rows added directly are there, so none of the refused dialogs wrote anything,
    // D2's own included. Their rate is 0 because AddApplicomDevice does not set one.
    EXPECT_EQ(DeviceRows(), (Strings{"D1|L|0||0|Mode=0;Syntax=0", "D2|L|0||0|Mode=0;Syntax=0"}));
}

TEST_F(ApplicomDialogTest, TheModeIsTheChosenResourcesAlsoWhenItsProtocolIsTheCachedOne) {
    // Both resources run protocol 6, so a dialog that refreshed only on a change of protocol would
    // miss the switch from "I" to "L" and keep the Telemecanique syntaxes and Mode=1.
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddResource("L", "Board ID=2;Channel Number=0;Mode=0;Protocol=6");
    auto dialog = Device();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(device_control::kResource), "I");
    host_.Select(device_control::kResource, "L");
    EXPECT_EQ(host_.Entries(device_control::kSyntax), (Strings{"Standard"}));
    EXPECT_EQ(host_.Text(device_control::kStatus), kLocalStatus);
    host_.Type(device_control::kName, "Db");
    host_.ClickOk();
    // Mode=0 comes from "L", although the dialog opened on "I" with mode 1.
    EXPECT_EQ(DeviceRows(), (Strings{"Db|L|0||1000|Mode=0;Syntax=0"}));
}

TEST_F(ApplicomDialogTest, StoredDevicesAreReadBackWholeAndRepaired) {
    AddResource("CH1", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddResource("L", "Board ID=2;Channel Number=0;Mode=0;Protocol=6");
    const std::string repaired = "One or more Applicom device attributes is invalid!  Using default settings.";
    // Repairs touch what is wrong and keep the rest. Address -3 becomes 0 while Syntax=8 stays;
    // Syntax=4 on a Local resource becomes 0, the one it offers. Address 70000 must be checked at
    // full width, since cut to 8 bits it would be 112 and pass. Mode=7 is replaced by the
    // resource's mode 1, and the syntax goes to 0 with it, but equipment 5 is kept.
    struct Case {
        const char* resource;
        const char* address;
        const char* settings;
        Strings notices;
        const char* shownResource;
        const char* written;  // after OK; nullptr: OK refused
    } cases[] = {
        {"CH1", "5", "Mode=1;Syntax=1", {}, "CH1", "D|CH1|5||0|Mode=1;Syntax=1"},
        // A prefix is no match: no resource is selected and OK asks for one, the row stays.
        {"CH", "5", "Mode=1;Syntax=8", {}, "", nullptr},
        {"L", "0", "Mode=0;Syntax=4", {repaired}, "L", "D|L|0||0|Mode=0;Syntax=0"},
        {"CH1", "-3", "Mode=1;Syntax=8", {repaired}, "CH1", "D|CH1|0||0|Mode=1;Syntax=8"},
        {"CH1", "70000", "Mode=1;Syntax=8", {repaired}, "CH1", "D|CH1|0||0|Mode=1;Syntax=8"},
        {"CH1", "5", "Mode=7;Syntax=8", {repaired}, "CH1", "D|CH1|5||0|Mode=1;Syntax=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " " + c.address + " " + c.settings);
        AddApplicomDevice("D", c.resource, c.address, c.settings);
        {
            ui::ScriptedHost host;
            auto dialog = Device("D");
            ASSERT_TRUE(host.Open(*dialog));
            EXPECT_EQ(BoxTexts(host), c.notices);
            EXPECT_EQ(host.Text(device_control::kResource), c.shownResource);
            host.ClickOk();
            EXPECT_EQ(host.IsOpen(), c.written == nullptr);
            // A refused OK leaves the dialog open, so it is cancelled here before the host goes
            // out of scope.
            if (c.written == nullptr) host.Cancel();
        }
        // The row as it was added, rate 0 included; it is what must still be there when OK was
        // refused.
        const std::string stored = std::string("D|") + c.resource + "|" + c.address + "||0|" + c.settings;
        EXPECT_EQ(DeviceRows(), (Strings{c.written != nullptr ? c.written : stored}));
        // Devices take the server name first and the device second, the reverse of
        // GenericResource().Delete.
        Db().Devices().Delete(kServerName, "D");
    }
}

TEST_F(ApplicomDialogTest, DeviceRenameEndsAndHelp) {
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddApplicomDevice("D", "I", "5", "Mode=1;Syntax=0");
    AddApplicomDevice("E", "I", "6", "Mode=1;Syntax=0");
    {
        ui::ScriptedHost host;
        auto dialog = Device("D");
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(device_control::kName, "D2");
        host.ClickOk();
    }
    // D2 has taken the place of D with its address and settings intact, no row named D is left,
    // and the neighbour E is untouched.
    EXPECT_EQ(DeviceRows(), (Strings{"D2|I|5||0|Mode=1;Syntax=0", "E|I|6||0|Mode=1;Syntax=0"}));
    auto missing = Device("Missing");
    cfg::testing::ExpectUnreadable(host_, *missing);
    auto cancelled = Device("E");
    cfg::testing::ExpectCancelled(host_, *cancelled);
    auto help = Device();
    ASSERT_TRUE(host_.Open(*help));
    host_.F1(device_control::kEquipment);
    ASSERT_EQ(host_.Helps().size(), 1u);
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(device_control::kEquipment));
}

// ---- item ----

TEST_F(ApplicomDialogTest, TheItemAddressIsCheckedAfterEachKeystrokeAndStoredAsTheLibraryDescribesIt) {
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddApplicomDevice("PLC", "I", "5", "Mode=1;Syntax=8");
    // The item dialog gets no listers and no boards. What it knows of the device comes from the
    // database, so the device and its resource must be stored before an address can be checked.
    CItemDialog dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "Applicom Item Configuration");
    EXPECT_EQ(host_.Text(item_control::kName), "New Item");
    EXPECT_EQ(host_.Text(item_control::kDevice), "PLC");
    EXPECT_EQ(host_.Text(item_control::kRate), "100");
    EXPECT_TRUE(host_.Checked(item_control::kOnChange));
    struct Keystroke {
        const char* text;
        const char* status;
    } keystrokes[] = {
        {"", "Unknown item address syntax."},  // -1
        {"W1234567890123456789012345678901234567890", "The item address is too long."},
        {"W1,2,3", "The number of fields in the item address are above the maximum."},
        {"W1,2,3,4", "The number of fields in the item address are above the maximum."},
        {"W", "Invalid item adress."},
        {"W1,4096", "Invalid number of values requested."},
        {"W1,2*17", "Invalid number of values per matrix row."},
        {"W1U", "The item address suffix is invalid."},
        {"D3", "The odd item adress is invalid."},
        {"%MW10", "An internal variable of the item address is invalid."},
        {"B1.16", "A bit position in the item address is invalid."},
        {"Q10", "Unknown item address syntax."},
        {"#4:10,0", "Invalid number of values requested."},  // a count of 0 the library passes
        {"#18:10", "The item address is valid, but currently unsupported."},  // no VARTYPE
        {"W100,4", "Valid"},
    };
    // The order matters at the end: the last text, "W100,4", stays in the box and is the address
    // OK stores below. A new case belongs before it.
    for (const Keystroke& k : keystrokes) {
        host_.Type(item_control::kAddress, k.text);
        EXPECT_EQ(host_.Text(item_control::kStatus), k.status) << k.text;
    }
    host_.Type(item_control::kName, "Words");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    // A write-only-through-equipment word (type 3 of the equipment syntax): VT_I2, 4 elements, access 2.
    EXPECT_EQ(ItemRows(), (Strings{"PLC|Words|W100,4|VT_I2|4|100.0|-1|2"}));
}

}  // namespace
}  // namespace qy::sarnetcfg

namespace qy::sarnetcfg {
namespace {

TEST_F(ApplicomDialogTest, AnItemWithoutADeviceContextIsNeverStored) {
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddResource("Bad", "Board ID=0;Channel Number=0;Mode=1;Protocol=6");
    AddApplicomDevice("PLC", "I", "5", "Mode=1;Syntax=8");
    AddApplicomDevice("OnBad", "Bad", "5", "Mode=1;Syntax=8");
    AddApplicomDevice("NoSettings", "I", "5", "Syntax=8");
    // The context breaks at a different point for each: no such device row, a resource with board
    // 0 (below the range 1 to 8), and device settings without a Mode, which DeviceParams turns
    // into nullopt.
    for (const char* device : {"Missing", "OnBad", "NoSettings"}) {
        SCOPED_TRACE(device);
        ui::ScriptedHost host;
        CItemDialog dialog(device, Library(), Db());
        ASSERT_TRUE(host.Open(dialog));
        // "W100" is a good address for the device PLC, so the refusal comes from the absent
        // context and not from the text.
        host.Type(item_control::kAddress, "W100");
        EXPECT_EQ(host.Text(item_control::kStatus), "Unknown syntax");
        host.ClickOk();
        EXPECT_TRUE(host.IsOpen());
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].text, "Invalid item adress.");
        EXPECT_EQ(host.Boxes()[0].caption, "Applicom Item Error");
    }
    // A type nothing writes is stored read-only; the rate is checked as the server takes it.
    CItemDialog readOnly("PLC", Library(), Db());
    // 2147483648 is one above the largest signed 32-bit value. Within the limit the item rate may
    // have a fraction, as 250.5 below.
    EXPECT_EQ(RefusedTexts(readOnly, Typing(item_control::kRate, "2147483648")),
              (Strings{ui::RangeText("0", "2147483647", false)}));
    CItemDialog dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Type(item_control::kAddress, "WR7,2");
    host_.Type(item_control::kName, "Status");
    host_.Type(item_control::kRate, "250.5");
    // The box starts checked on a new item, so one click clears it and the row gets 0 where a
    // checked one has -1.
    host_.Click(item_control::kOnChange);
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    // The list holds this one row, so nothing was stored for the three devices above, "NoSettings"
    // included. The final 0 is the read-only access, against 2 for a writable word.
    EXPECT_EQ(ItemRows(), (Strings{"PLC|Status|WR7,2|VT_I2|2|250.5|0|0"}));
    EXPECT_TRUE(Rows("SELECT 1 FROM items WHERE device = 'OnBad' OR device = 'Missing'").empty());
}

TEST_F(ApplicomDialogTest, AnExistingItemIsReadBackAndRenamedInPlace) {
    AddResource("L", "Board ID=1;Channel Number=0;Mode=0;Protocol=6");
    AddApplicomDevice("Db", "L", "0", "Mode=0;Syntax=0");
    // The item is put in as a single VT_I2 word, so that the new address below has to change both
    // its type and its count.
    AddItem("Db", "Word", "W10", "VT_I2", 1, 500.0);
    {
        ui::ScriptedHost host;
        CItemDialog dialog("Db", "Word", Library(), Db());
        ASSERT_TRUE(host.Open(dialog));
        EXPECT_EQ(host.Text(item_control::kAddress), "W10");
        EXPECT_EQ(host.Text(item_control::kRate), "500");
        EXPECT_EQ(host.Text(item_control::kStatus), "Valid");
        // A local point's address stays within the database's 16 bits.
        host.Type(item_control::kAddress, "W0x10000");
        EXPECT_EQ(host.Text(item_control::kStatus), "Invalid item adress.");
        host.Type(item_control::kAddress, "F20,3");
        host.Type(item_control::kName, "Floats");
        host.ClickOk();
        EXPECT_FALSE(host.IsOpen());
    }
    // Type and count follow the new address: F20,3 gives VT_R4 and 3. The rate of 500 is carried
    // over from the stored row.
    EXPECT_EQ(ItemRows(), (Strings{"Db|Floats|F20,3|VT_R4|3|500.0|0|2"}));
    // The old name can no longer be opened, which shows that the row was renamed and not copied.
    CItemDialog missing("Db", "Word", Library(), Db());
    cfg::testing::ExpectUnreadable(host_, missing);
}

// Without Applicom.dll the dialogs still open: no channel has a protocol, no equipment is known.
TEST_F(ApplicomDialogTest, WithoutTheBoardLibraryEveryStatusIsUnknown) {
    // Both steps are needed: with the module still loaded, or its directory still on the path, the
    // bare-name load in Start would succeed.
    FreeStandIn();
    paths_.OffPath();
    // Declared before the dialogs that refer to it, so it is destroyed after them.
    ApplicomBoards none;
    {
        ui::ScriptedHost host;
        // Start reports the absent files at once, so the block's own host has to be in place
        // first; it takes the warning and host_ is left for the dialogs.
        none.Start();
        EXPECT_FALSE(none.Bound());
        ASSERT_EQ(host.Boxes().size(), 1u);
        EXPECT_EQ(host.Boxes()[0].caption, "Applicom Files Missing");
        EXPECT_EQ(host.Boxes()[0].type, ui::MB_ICONWARNING);
    }
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    CCommDialog comm(Library(), Db(), Lister(), none);
    ASSERT_TRUE(host_.Open(comm));
    EXPECT_EQ(host_.Text(comm_control::kStatus), "Channel invalid or in slave mode");
    host_.Type(comm_control::kName, "N");
    host_.ClickOk();
    // "N" gets 255, the value for no protocol, since no channel can be asked. The stored 6 of "I"
    // stays, as no dialog has saved that row.
    EXPECT_EQ(ResourceRows(), (Strings{"I=Board ID=1;Channel Number=0;Mode=1;Protocol=6",
                                       "N=Board ID=1;Channel Number=0;Mode=1;Protocol=255"}));
    CDeviceDialog device(Library(), Db(), Lister(), Devices(), none);
    ASSERT_TRUE(host_.Open(device));
    // With the full library these three would show "Valid", "Unknown" and "Invalid". Without it
    // even 7 must not be called invalid, because nothing is known about it.
    for (const char* id : {"5", "6", "7"}) {
        host_.Type(device_control::kEquipment, id);
        EXPECT_EQ(host_.Text(device_control::kStatus), "Unknown") << id;
    }
    none.Stop();
}

// A release without EquipmentInfo: protocols are read, equipment is "Unknown".
TEST_F(ApplicomDialogTest, AShortReleaseReadsProtocolsButNoEquipment) {
    FreeStandIn();
    // The path is changed after the full library has left memory; otherwise Start would get the
    // loaded module by its name and not look in this directory.
    paths_.OnPath(QY_APPLICOM_SHORT_DIR);
    ApplicomBoards shortRelease;
    {
        ui::ScriptedHost host;
        shortRelease.Start();
        EXPECT_TRUE(host.Boxes().empty());
    }
    // Start has already loaded this DLL, so the call returns the same module with one more
    // reference. What control sets is therefore what shortRelease reads.
    HMODULE module = LoadLibrary((std::string(QY_APPLICOM_SHORT_DIR) + "/Applicom.dll").c_str());
    ASSERT_NE(module, nullptr);
    ApplicomControl control;
    control.Bind(module);
    control.Reset();
    ASSERT_EQ(control.AddBoard(1), 0);
    // The channel is set up after Start, so the test relies on ApplicomBoards asking the library
    // when a dialog needs the protocol. Protocol 33 brings the Omron syntax and the status "SYSWAY
    // Master" below.
    ASSERT_EQ(control.SetChannel(0, 33), 0);
    ASSERT_EQ(control.SetEquipment(0, 5, 3), 0);
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=33");
    CDeviceDialog device(Library(), Db(), Lister(), Devices(), shortRelease);
    ASSERT_TRUE(host_.Open(device));
    EXPECT_EQ(host_.Entries(device_control::kSyntax), (Strings{"Standard", "Omron (ITEMOMRO.DLL)"}));
    host_.Type(device_control::kEquipment, "5");
    // Equipment 5 has the state that shows as "Valid" with the full library. This release cannot
    // be asked for it, so the status stays "Unknown".
    EXPECT_EQ(host_.Text(device_control::kStatus), "Unknown");
    host_.Cancel();
    CCommDialog comm(Library(), Db(), Lister(), shortRelease);
    ASSERT_TRUE(host_.Open(comm));
    EXPECT_EQ(host_.Text(comm_control::kStatus), "SYSWAY Master");
    host_.Cancel();
    // The boards let go of the DLL first; FreeLibrary then gives back the reference this test took
    // itself.
    shortRelease.Stop();
    FreeLibrary(module);
}

// A resource list that cannot be had: an existing device is not shown (3); a new one opens with the empty
// list and OK asks for a resource.
TEST_F(ApplicomDialogTest, DevicesWithoutTheResourceList) {
    AddResource("I", "Board ID=1;Channel Number=0;Mode=1;Protocol=6");
    AddApplicomDevice("D", "I", "5", "Mode=1;Syntax=0");
    // The return type has to be written out: a lambda that only throws would deduce void, which
    // does not fit a lister that returns names.
    const cfg::CommResourceLister failing = []() -> std::vector<std::string> {
        throw std::runtime_error("no list");
    };
    CDeviceDialog existing("D", Library(), Db(), failing, Devices(), boards_);
    cfg::testing::ExpectUnreadable(host_, existing);
    // "I" is in the database, but the dialog takes its choices from the lister alone, so the list
    // stays empty and OK has no resource to accept.
    CDeviceDialog fresh(Library(), Db(), failing, Devices(), boards_);
    EXPECT_EQ(RefusedTexts(fresh, [](ui::ScriptedHost&) {}),
              (Strings{"You must specify the communications resource for this device."}));
    // The stored device comes through both attempts unchanged, and the new one has left no row.
    EXPECT_EQ(DeviceRows(), (Strings{"D|I|5||0|Mode=1;Syntax=0"}));
}

}  // namespace
}  // namespace qy::sarnetcfg
