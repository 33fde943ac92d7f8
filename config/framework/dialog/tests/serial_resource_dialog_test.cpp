// The serial communication-resource dialog base, on a layout that uses what the Modbus dialog does not:
// lists filled by the dialog, a drop-list choice, a read-only one and a fixed one, an unsigned time-out with
// a range, a required name, a message for settings that do not parse, and a check that repairs stored
// values (with and without a notice) and refuses values on OK.
#include "config/framework/dialog/serial_resource_dialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/dialog/serial_lists.h"
#include "dialog_database_test.h"

namespace qy::cfg::testing {
namespace {

// Control ids and string ids are separate number spaces that overlap here: 1004 is the second
// stop-bits radio as a control and "resource name" as a string.
enum : int { kName = 1017, kPort = 1022, kBaud = 1029, kParity = 1050, kData = 1051, kStopOne = 1003,
             kStopTwo = 1004, kTimeout = 1030 };
enum : UINT { kNameMessage = 39001, kUnparsable = 39002, kParityNotice = 39003, kStopNotice = 39004,
              kTimeoutRefused = 39005 };

const ui::StringTable kStrings{{400, "Checked"},
                               {1004, "resource name"},
                               {kNameMessage, "A name must be specified in the name field."},
                               {kUnparsable, "The resource string is invalid.  Using default values"},
                               {kParityNotice, "The parity is invalid.  Using even parity."},
                               {kStopNotice, "The stop bits are invalid.  Using 2 stop bits."},
                               {kTimeoutRefused, "The timeout is invalid."}};

// The values' check: 2 a baud rate that is no rate, 3 parity, 5 stop bits, 6 a zero time-out.
int Check(const CommSettings& s) {
    // The first failing test decides the code, so settings with several faults report one at a
    // time. Parity=5 with Stopbits=1 gives 3, and 5 only once the parity is repaired.
    if (s.baudRate <= 0) return 2;
    if (s.parity < 0 || s.parity > 2) return 3;
    // 1 is refused: the stored values are 0 for the radio "1" and 2 for the radio "2".
    if (s.stopBits != 0 && s.stopBits != 2) return 5;
    // Only zero fails. A stored -1 passes, being the same 32 bits as 4294967295.
    if (s.timeout == 0) return 6;
    return 0;
}

// Builds a fresh layout on each call, so a test can change one field of its copy without touching
// the others' layout.
SerialResourceLayout CheckedLayout() {
    SerialResourceLayout layout;
    // The port and baud lists have no entries in the template and get them from layout.ports and
    // layout.bauds; the parity list brings its own.
    layout.dialogTemplate = ui::TemplateBuilder(140, "Checked Comm Configuration")
                                .Label("Comm Name").Edit(kName)
                                .Label("Comm Port").DropList(kPort)
                                .Label("Baud Rate").DropList(kBaud)
                                .Label("Parity").DropList(kParity, 0, {"None", "Odd", "Even"})
                                .Label("Data Bits").Edit(kData, ui::ES_READONLY)
                                .GroupBox("Stop Bits")
                                .Radio(kStopOne, "1", ui::WS_GROUP)
                                .Radio(kStopTwo, "2")
                                .Label("Timeout").Edit(kTimeout, ui::ES_NUMBER)
                                .OkCancel()
                                .Build();
    layout.nameControl = kName;
    layout.portControl = kPort;
    layout.baudControl = kBaud;
    layout.ports = {"COM1", "COM2", "COM3"};
    layout.bauds = {"1200", "9600", "19200"};
    layout.listMiss = SerialResourceLayout::ListMiss::Keep;
    // The values pair by position with the template's entries None, Odd, Even, so picking "Odd"
    // stores 1. Reordering either side alone would store the wrong parity.
    layout.parity = {SerialChoice::Kind::DropList, kParity, {0, 1, 2}, {}, 2};
    // Here the number and its text are paired in the layout itself: a stored 7 shows as "7".
    layout.dataBits = {SerialChoice::Kind::Text, kData, {7, 8}, {"7", "8"}, 8};
    // Only the group's first radio is named. 0 goes with kStopOne and 2 with kStopTwo, so clicking
    // "1" stores Stopbits=0.
    layout.stopBits = {SerialChoice::Kind::Radio, kStopOne, {0, 2}, {}, 2};
    // The upper bound is 2^32 - 1, which a signed 32-bit long cannot hold, hence the long long
    // pair. Zero is inside the range, so refusing it falls to Check's code 6.
    layout.timeout = {kTimeout, false, std::pair<long long, long long>{0, 4294967295LL}};
    layout.defaultName = "New Serial Resource";
    // In order: port, baud rate, parity, data bits, stop bits, time-out. Check returns 0 for these
    // values.
    layout.defaults = {"COM2", 19200, 2, 8, 2, 1000};
    layout.tools = {{kName, 1004}};
    layout.nameRequired = {kNameMessage, ui::MB_ICONWARNING};
    layout.unparsable = {kUnparsable, ui::MB_OK};
    layout.check = Check;
    // Each rule holds a code from Check, the message when OK is refused, the notice when a stored
    // value is repaired, and the repair. The repairs set values Check accepts, so the next run can
    // reach a later code. Code 6 has no repair, only a refusal.
    layout.rules = {
        {2, {}, {}, [](CommSettings& s) { s.baudRate = 9600; }},  // repaired silently
        {3, {}, {kParityNotice, ui::MB_OK}, [](CommSettings& s) { s.parity = 2; }},
        {5, {}, {kStopNotice, ui::MB_OK}, [](CommSettings& s) { s.stopBits = 2; }},
        {6, {kTimeoutRefused, ui::MB_OK}, {}, nullptr},
    };
    return layout;
}

// Adds only a constructor to the base, so what the tests see is the base's own behaviour, steered
// by the layout.
class CheckedCommDialog : public SerialResourceDialog {
public:
    CheckedCommDialog(SerialResourceLayout layout, const DialogLibrary& library, const IManager& manager,
                      const IGenericResource& resources, std::optional<std::string> name)
        : SerialResourceDialog(std::move(layout), library, manager, resources, std::move(name)) {}
};

class SerialResourceDialogTest : public DialogDatabaseTest {
protected:
    // A row reads as name=settings, and tests compare the whole list, so a row left over from an
    // earlier step makes the comparison fail.
    Strings Rows() { return ResourceRows("Checked"); }
    void AddRow(const std::string& name, const std::string& settings) {
        AddResource(name, "Checked", moxl::testing::Text(settings));
    }
    void DeleteRow(const std::string& name) { resources_.Delete(name, "Checked"); }
    // nullopt opens the dialog for a new resource, a name for the stored row. The caller must hold
    // the returned pointer while it drives host_, which works on that dialog. The result of
    // opening goes to opened_ because ASSERT_TRUE can only be used in a function returning void,
    // such as the test body.
    std::unique_ptr<CheckedCommDialog> Open(std::optional<std::string> name,
                                            SerialResourceLayout layout = CheckedLayout()) {
        auto dialog = std::make_unique<CheckedCommDialog>(std::move(layout), library_, *manager_, resources_,
                                                          std::move(name));
        opened_ = host_.Open(*dialog);
        return dialog;
    }
    Strings BoxTexts() const {
        Strings texts;
        for (const auto& box : host_.Boxes()) texts.push_back(box.text);
        return texts;
    }

    // Holds a pointer to kStrings, which has static storage and so outlives every fixture.
    const DialogLibrary library_{"Checked", "checked.hlp", &kStrings};
    bool opened_ = false;
};

TEST_F(SerialResourceDialogTest, ANewResourceHasTheFilledListsAndTheDefaults) {
    auto dialog = Open(std::nullopt);
    ASSERT_TRUE(opened_);
    EXPECT_EQ(host_.Entries(kPort), (Strings{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(host_.Entries(kBaud), (Strings{"1200", "9600", "19200"}));
    EXPECT_EQ(host_.Text(kName), "New Serial Resource");
    EXPECT_EQ(host_.Text(kPort), "COM2");
    EXPECT_EQ(host_.Text(kBaud), "19200");
    EXPECT_EQ(host_.Text(kParity), "Even");
    EXPECT_EQ(host_.Text(kData), "8");
    EXPECT_TRUE(host_.Checked(kStopTwo));
    EXPECT_EQ(host_.ToolTip(kName), "resource name");
    host_.Select(kParity, "Odd");
    host_.Click(kStopOne);
    host_.Type(kTimeout, "4294967295");  // stored with the same 32 bits
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    // Fields the test left alone carry the defaults. The time-out is written as a signed number,
    // so 4294967295 becomes -1.
    EXPECT_EQ(Rows(), (Strings{"New Serial Resource=Port=COM2;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;"
                               "Timeout=-1"}));
}

TEST_F(SerialResourceDialogTest, StoredValuesTheCheckRefusesAreRepairedEachWithItsNotice) {
    // Check first returns 2 and the rate becomes 9600, then 3 and the parity becomes 2, then 5 and
    // the stop bits become 2, then 0. Three repairs give two boxes, as the rule for code 2 has no
    // notice.
    AddRow("Old", "Port=COM3;BaudRate=0;Parity=5;Databits=7;Stopbits=1;Timeout=-1");
    auto dialog = Open("Old");
    ASSERT_TRUE(opened_);
    EXPECT_EQ(BoxTexts(), (Strings{"The parity is invalid.  Using even parity.",
                                   "The stop bits are invalid.  Using 2 stop bits."}));
    EXPECT_EQ(host_.Text(kBaud), "9600");
    EXPECT_EQ(host_.Text(kParity), "Even");
    EXPECT_EQ(host_.Text(kData), "7");
    EXPECT_TRUE(host_.Checked(kStopTwo));
    // The stored -1 is shown unsigned, and OK turns it back into -1.
    EXPECT_EQ(host_.Text(kTimeout), "4294967295");
    host_.ClickOk();
    EXPECT_EQ(Rows(), (Strings{"Old=Port=COM3;BaudRate=9600;Parity=2;Databits=7;Stopbits=2;Timeout=-1"}));
}

TEST_F(SerialResourceDialogTest, AStoredPortTheListLacksIsOfferedAndKeptWhileARateFallsBackToTheDefaultsEntry) {
    // A port is offered as read, whatever the list has (a device path keeps its letters); a rate the list
    // lacks still shows the default's entry, which OK writes.
    for (const char* port : {"COM12", "/dev/ttyUSB0", "/dev/pts/7"}) {
        SCOPED_TRACE(port);
        AddRow("Fast", std::string("Port=") + port + ";BaudRate=38400;Parity=0;Databits=8;Stopbits=0;Timeout=5");
        auto dialog = Open("Fast");
        ASSERT_TRUE(opened_);
        EXPECT_EQ(host_.Text(kPort), port);
        // The stored port is added after the layout's own entries.
        EXPECT_EQ(host_.Entries(kPort), (Strings{"COM1", "COM2", "COM3", port}));
        // Check accepts 38400, as it is above zero, so no rule or notice is involved; the fallback
        // comes from the rate missing in the list.
        EXPECT_EQ(host_.Text(kBaud), "19200");
        host_.ClickOk();
        EXPECT_EQ(Rows(), (Strings{std::string("Fast=Port=") + port +
                                   ";BaudRate=19200;Parity=0;Databits=8;Stopbits=0;Timeout=5"}));
        // Rows outlive the dialog, so the next pass needs the table empty before it adds "Fast"
        // again.
        DeleteRow("Fast");
    }
    // The stored port gives way when another entry is picked.
    AddRow("Fast", "Port=/dev/ttyUSB0;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=5");
    auto dialog = Open("Fast");
    ASSERT_TRUE(opened_);
    host_.Select(kPort, "COM3");
    host_.ClickOk();
    EXPECT_EQ(Rows(), (Strings{"Fast=Port=COM3;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=5"}));
}

// Paths under /dev/ pass without a notice, while COM12 and a bare ttyUSB0 are repaired to COM1. In
// the test before, COM12 was kept because Check does not look at the port.
TEST_F(SerialResourceDialogTest, ACheckThatKnowsOnlyTheListsPortsAcceptsADevicePath) {
    enum : UINT { kPortNotice = 39006, kPortRefused = 39007 };
    const ui::StringTable strings{{400, "Checked"},
                                  {kPortNotice, "The port is invalid.  Using COM1."},
                                  {kPortRefused, "The port is invalid."}};
    const DialogLibrary library{"Checked", "checked.hlp", &strings};
    SerialResourceLayout layout = CheckedLayout();
    // The port is tested first; an accepted one goes on to Check, so the other codes still work.
    layout.check = [](const CommSettings& s) { return IsComPortEntry(s.port) ? Check(s) : 1; };
    // This rule has both a refusal and a notice; a stored port brings up the notice only. It sits
    // last although its code is the lowest, since rules are matched by code.
    layout.rules.push_back({1, {kPortRefused, ui::MB_OK}, {kPortNotice, ui::MB_OK}, [](CommSettings& s) { s.port = "COM1"; }});
    struct Case {
        const char* stored;
        Strings notices;
        const char* written;
    };
    for (const Case& c : {Case{"/dev/ttyUSB0", {}, "/dev/ttyUSB0"}, Case{"/dev/pts/3", {}, "/dev/pts/3"},
                          Case{"COM12", {"The port is invalid.  Using COM1."}, "COM1"},
                          Case{"ttyUSB0", {"The port is invalid.  Using COM1."}, "COM1"}}) {
        SCOPED_TRACE(c.stored);
        AddRow("R", std::string("Port=") + c.stored + ";BaudRate=9600;Parity=2;Databits=8;Stopbits=2;Timeout=5");
        // Built directly rather than through Open, whose library_ lacks the two port strings. The
        // layout is copied, not moved, because each case uses it again.
        CheckedCommDialog dialog(layout, library, *manager_, resources_, "R");
        // A host for each case starts with no boxes, so the notices compared below belong to this
        // case alone.
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        Strings notices;
        for (const auto& box : host.Boxes()) notices.push_back(box.text);
        EXPECT_EQ(notices, c.notices);
        host.ClickOk();
        // The dialog closes, so the repaired port also passes the check made on OK.
        EXPECT_FALSE(host.IsOpen());
        EXPECT_EQ(Rows(), (Strings{std::string("R=Port=") + c.written +
                                   ";BaudRate=9600;Parity=2;Databits=8;Stopbits=2;Timeout=5"}));
        DeleteRow("R");
    }
}

TEST_F(SerialResourceDialogTest, SettingsThatDoNotParseShowTheMessageAndTheDefaults) {
    // The other fields are missing, so the string as a whole does not parse and even its readable
    // port is dropped: COM2 is shown, not COM3.
    AddRow("Odd", "Port=COM3");
    auto dialog = Open("Odd");
    ASSERT_TRUE(opened_);
    EXPECT_EQ(BoxTexts(), (Strings{"The resource string is invalid.  Using default values"}));
    // The name comes from the row and not from the defaults, as only the settings were unreadable.
    EXPECT_EQ(host_.Text(kName), "Odd");
    EXPECT_EQ(host_.Text(kPort), "COM2");
    EXPECT_EQ(host_.Text(kTimeout), "1000");
}

struct Refusal {
    int control;
    const char* typed;
    std::string message;
};

TEST_F(SerialResourceDialogTest, RefusedValuesShowTheirMessageAndWriteNothing) {
    // The empty name is refused through nameRequired, the zero time-out through Check's code 6.
    const Refusal cases[] = {
        {kName, "", "A name must be specified in the name field."},
        {kTimeout, "0", "The timeout is invalid."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.message);
        auto dialog = Open(std::nullopt);
        ASSERT_TRUE(opened_);
        host_.Type(c.control, c.typed);
        host_.ClickOk();
        EXPECT_TRUE(host_.IsOpen());
        // host_ gathers boxes over all passes, so the latest one is at the back.
        EXPECT_EQ(host_.Boxes().back().text, c.message);
        EXPECT_TRUE(Rows().empty());
        // The refused dialog is still open and must be closed before the next pass opens another
        // on the same host.
        host_.Cancel();
    }
    // The first box is the name refusal from the first pass, and it carries the icon set in
    // nameRequired.
    EXPECT_EQ(host_.Boxes().front().type, ui::MB_ICONWARNING);
}

TEST_F(SerialResourceDialogTest, ANameIsRequiredAlsoWhereTheLibraryHasNoMessageForIt) {
    // The server cannot load a resource without a name: the framework's text names the field.
    SerialResourceLayout layout = CheckedLayout();
    // With no message set the name is still required, and the text shown quotes the label "Comm
    // Name" from the template.
    layout.nameRequired = {};
    auto dialog = Open(std::nullopt, std::move(layout));
    ASSERT_TRUE(opened_);
    host_.Type(kTimeout, "5");
    host_.Type(kName, "");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(BoxTexts(), (Strings{"A name must be specified in the \"Comm Name\" field."}));
    EXPECT_EQ(host_.FocusId(), kName);
    EXPECT_TRUE(Rows().empty());
    // The same dialog goes on after the refusal: the 5 typed earlier is still there and reaches
    // the row.
    host_.Type(kName, "Line");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(Rows(), (Strings{"Line=Port=COM2;BaudRate=19200;Parity=2;Databits=8;Stopbits=2;Timeout=5"}));
}

TEST_F(SerialResourceDialogTest, AFixedChoiceIsWrittenWhateverWasStored) {
    AddRow("Fixed", "Port=COM1;BaudRate=1200;Parity=0;Databits=7;Stopbits=0;Timeout=5");
    SerialResourceLayout layout = CheckedLayout();
    // The choice is tied to no control and lists no values; 8 replaces the stored 7 on OK. Check
    // does not look at the data bits, so no repair or notice plays a part.
    layout.dataBits = {SerialChoice::Kind::Fixed, 0, {}, {}, 8};
    auto dialog = Open("Fixed", std::move(layout));
    ASSERT_TRUE(opened_);
    host_.ClickOk();
    EXPECT_EQ(Rows(), (Strings{"Fixed=Port=COM1;BaudRate=1200;Parity=0;Databits=8;Stopbits=0;Timeout=5"}));
}

}  // namespace
}  // namespace qy::cfg::testing
