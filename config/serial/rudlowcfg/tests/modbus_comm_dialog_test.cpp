// The Modbus communication-resource dialog through the scripted host on a configuration database.
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/comm_settings.h"
#include "platform/ui/data_exchange.h"
#include "rudlow_dialog_fixture.h"

namespace qy::cfg::rudlow::testing {
namespace {

// New and Existing only construct a dialog; its controls can be read once host_.Open has run.
// Stored results are checked through ResourceRows, which gives one "name=settings" text for each
// resource.
class ModbusCommDlgTest : public RudlowDialogTest {
protected:
    // The line values a new resource starts with.
    void ExpectDefaultLine() {
        // These read the open dialog's controls. They are EXPECT checks, so one wrong value does
        // not hide the others.
        EXPECT_EQ(host_.Text(kCommPort), "COM1");
        EXPECT_EQ(host_.Text(kCommBaud), "9600");
        EXPECT_EQ(host_.Text(kReadInterval), "1000");
        EXPECT_TRUE(host_.Checked(kParityNone));
        EXPECT_TRUE(host_.Checked(kDataEight));
        EXPECT_TRUE(host_.Checked(kStopOne));
    }
    std::unique_ptr<CModbusCommDlg> New() {
        return std::make_unique<CModbusCommDlg>(library_, *manager_, resources_);
    }
    // The name is not checked here: a resource that does not exist shows itself at Open, which
    // returns false and leaves the result kDialogUnreadable.
    std::unique_ptr<CModbusCommDlg> Existing(const std::string& name) {
        return std::make_unique<CModbusCommDlg>(name, library_, *manager_, resources_);
    }
};

// The comparisons are on the whole text, so the order of the keys counts as well as their values.
// Stopbits is a code and not a number of bits: 0 is one stop bit, 1 is one and a half and 2 is
// two.
constexpr const char* kDefaultSettings = "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000";

TEST_F(ModbusCommDlgTest, ANewResourceShowsTheDefaultsAndStoresThemAsTheServerReadsThem) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kCommName), "New Resource");
    ExpectDefaultLine();
    EXPECT_EQ(host_.Entries(kCommBaud),
              (Strings{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                       "57600", "115200", "128000", "256000"}));
    // Nine ports are offered when no stored resource brings one of its own; a stored port outside
    // the list is added at the end.
    EXPECT_EQ(host_.Entries(kCommPort).size(), 9u);
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(ResourceRows(), (Strings{std::string("New Resource=") + kDefaultSettings}));

    // The text is one the serial manager's parser takes, with the same values.
    CommSettings read;
    // The row was compared with this same constant above, so parsing the constant is parsing what
    // the dialog stored.
    ASSERT_TRUE(ParseCommSettings(kDefaultSettings, read));
    EXPECT_EQ(read.baudRate, 9600);
    EXPECT_EQ(read.dataBits, 8);
}

// The three numbers are ids of the buttons to click, and stored is the part of the settings text
// that those clicks decide, between the baud rate and the timeout.
struct LineCase {
    int parity;
    int dataBits;
    int stopBits;
    const char* stored;
};

TEST_F(ModbusCommDlgTest, EachButtonStoresItsCode) {
    // Between them the three cases click each parity, data bits and stop bits button at least
    // once, so swapped codes would show in the stored text.
    const LineCase cases[] = {
        {kParityEven, kDataSeven, kStopTwo, "Parity=2;Databits=7;Stopbits=2"},
        {kParityOdd, kDataEight, kStopOneAndHalf, "Parity=1;Databits=8;Stopbits=1"},
        {kParityNone, kDataSeven, kStopOne, "Parity=0;Databits=7;Stopbits=0"},
    };
    int n = 0;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.stored);
        auto dialog = New();
        ASSERT_TRUE(host_.Open(*dialog));
        const std::string name = "Line " + std::to_string(++n);
        host_.Type(kCommName, name);
        host_.Select(kCommPort, "COM4");
        host_.Select(kCommBaud, "19200");
        host_.Type(kReadInterval, "250");
        host_.Click(c.parity);
        host_.Click(c.dataBits);
        host_.Click(c.stopBits);
        host_.ClickOk();
        ASSERT_EQ(dialog->Result(), kDialogOk);
        EXPECT_EQ(ResourceRows().back(),
                  name + "=Port=COM4;BaudRate=19200;" + c.stored + ";Timeout=250");
    }
}

TEST_F(ModbusCommDlgTest, AnExistingResourceIsReadIntoTheControlsAndRenamed) {
    // Each value differs from the default, so a control that was not filled from the row would
    // fail its check.
    AddResource("Line A", "Port=COM3;BaudRate=1200;Parity=1;Databits=7;Stopbits=2;Timeout=5");
    auto dialog = Existing("Line A");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kCommName), "Line A");
    EXPECT_EQ(host_.Text(kCommPort), "COM3");
    EXPECT_EQ(host_.Text(kCommBaud), "1200");
    EXPECT_EQ(host_.Text(kReadInterval), "5");
    EXPECT_TRUE(host_.Checked(kParityOdd));
    EXPECT_TRUE(host_.Checked(kDataSeven));
    EXPECT_TRUE(host_.Checked(kStopTwo));
    host_.Type(kCommName, "Line B");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    // One row is expected: the rename moves the existing row to the new name and leaves none under
    // "Line A".
    EXPECT_EQ(ResourceRows(), (Strings{"Line B=Port=COM3;BaudRate=1200;Parity=1;Databits=7;Stopbits=2;Timeout=5"}));
}

TEST_F(ModbusCommDlgTest, StoredSettingsThatDoNotParseOpenWithTheDefaultsSilently) {
    // The last text has a usable port but a rate that is no number. The dialog still shows COM1
    // and not COM2, so a text that fails to parse is dropped as a whole.
    for (const std::string stored : {"garbage", "", "Port=COM2;BaudRate=x"}) {
        SCOPED_TRACE(stored);
        const std::string name = "Odd " + stored;
        AddResource(name, stored);
        auto dialog = Existing(name);
        ASSERT_TRUE(host_.Open(*dialog));
        EXPECT_EQ(host_.Text(kCommName), name);
        ExpectDefaultLine();
        // No message appears here, unlike the device dialog, which reports settings it cannot
        // parse.
        EXPECT_TRUE(host_.Boxes().empty());
        host_.Cancel();
    }
}

TEST_F(ModbusCommDlgTest, ByteArraySettingsAreReadAsTheSerialManagerReadsThem) {
    const std::string text = "Port=COM5;BaudRate=4800;Parity=2;Databits=8;Stopbits=0;Timeout=300";
    // The variant holds one byte for each character, with no terminating zero added.
    const ComVariant bytes = moxl::testing::ByteArray(std::vector<BYTE>(text.begin(), text.end()));
    AddResource("Old", bytes);
    auto dialog = Existing("Old");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kCommPort), "COM5");
    EXPECT_EQ(host_.Text(kCommBaud), "4800");
    EXPECT_TRUE(host_.Checked(kParityEven));
    // OK without an edit has to keep the settings as they were read, in the same key order.
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{"Old=" + text}));
}

// One stored value that its list does not offer: the list's control id, the message OK gives, the
// entry then picked, and the settings expected after that.
struct MissCase {
    const char* stored;
    int list;
    const char* message;
    const char* choice;
    const char* written;
};

TEST_F(ModbusCommDlgTest, ABaudRateTheListLacksMustBeChosenBeforeOkWrites) {
    const MissCase cases[] = {
        {"Port=COM2;BaudRate=1234;Parity=0;Databits=8;Stopbits=0;Timeout=100", kCommBaud,
         "Choose a baud rate from the list.", "38400", "Port=COM2;BaudRate=38400;Parity=0;Databits=8;Stopbits=0;Timeout=100"},
    };
    char letter = 'A';
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string name = std::string("Line ") + letter++;  // the last row in name order
        AddResource(name, c.stored);
        auto dialog = Existing(name);
        ASSERT_TRUE(host_.Open(*dialog));
        // The list is left with nothing selected. Falling back to 9600 would let OK change the
        // line's speed without the user noticing.
        EXPECT_EQ(host_.Selection(c.list), ui::CB_ERR);
        // The host keeps its message boxes for the whole test, so the check below is on one more
        // box and not on a total.
        const std::size_t boxes = host_.Boxes().size();
        host_.ClickOk();
        EXPECT_TRUE(host_.IsOpen());
        ASSERT_EQ(host_.Boxes().size(), boxes + 1);
        EXPECT_EQ(host_.Boxes().back().text, c.message);
        // The refused OK must leave the stored row as it was, with the 1234 rate still in it.
        EXPECT_EQ(ResourceRows().back(), name + "=" + c.stored);
        // The same dialog is still open after the refusal, so picking an entry is enough for the
        // next OK to write.
        host_.Select(c.list, c.choice);
        host_.ClickOk();
        EXPECT_EQ(dialog->Result(), kDialogOk);
        EXPECT_EQ(ResourceRows().back(), name + "=" + c.written);
    }
}

TEST_F(ModbusCommDlgTest, AStoredPortTheListLacksIsOfferedAsItIsAndKeptUntilAnotherIsPicked) {
    // The upper-case list does not change a device path's letters.
    for (const char* port : {"/dev/ttyUSB0", "COM12"}) {
        SCOPED_TRACE(port);
        // The rate and the other values are ones the dialog can show, so only the port is outside
        // its list.
        const std::string stored = std::string("Port=") + port + ";BaudRate=1200;Parity=0;Databits=8;Stopbits=0;Timeout=100";
        AddResource("Line", stored);
        auto kept = Existing("Line");
        ASSERT_TRUE(host_.Open(*kept));
        EXPECT_EQ(host_.Text(kCommPort), port);
        // The stored port is added after the standard ones, with its letters as stored.
        EXPECT_EQ(host_.Entries(kCommPort).back(), port);
        host_.ClickOk();
        EXPECT_EQ(kept->Result(), kDialogOk);
        EXPECT_TRUE(host_.Boxes().empty());
        EXPECT_EQ(ResourceRows(), (Strings{"Line=" + stored}));

        // A second dialog on the same row shows the other half of the rule: a port picked from the
        // list replaces the stored one, and the remaining values stay.
        auto changed = Existing("Line");
        ASSERT_TRUE(host_.Open(*changed));
        host_.Select(kCommPort, "COM7");
        host_.ClickOk();
        EXPECT_EQ(ResourceRows(), (Strings{"Line=Port=COM7;BaudRate=1200;Parity=0;Databits=8;Stopbits=0;Timeout=100"}));
        // The next port uses the name "Line" again, and the checks expect exactly one row, so this
        // one has to go first.
        resources_.Delete("Line", kServerName);
    }
}

TEST_F(ModbusCommDlgTest, AnEmptyNameIsRefusedNamingTheField) {
    // An unnamed resource would sort first, become new devices' default, and fail their load.
    auto dialog = New();
    // The message quotes the label of the field, so the user can tell which edit is meant.
    cfg::testing::ExpectNameRequired(*dialog, kCommName, "A name must be specified in the \"Comm Name\" field.");
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(ModbusCommDlgTest, AReadIntervalTheServerRefusesIsNotWritten) {
    // A negative interval: the server's reading of the line refuses it and the device would not load.
    auto added = New();
    ASSERT_TRUE(host_.Open(*added));
    // -5 is a number, so it passes the conversion and is stopped by the range check, which has a
    // message of its own.
    host_.Type(kReadInterval, "-5");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, "The Read Interval (msec) must be from 0 to 2147483647.");
    EXPECT_TRUE(ResourceRows().empty());
    host_.Cancel();

    // Stored by another tool: shown as it is and refused until corrected.
    AddResource("Old", "Port=COM3;BaudRate=1200;Parity=1;Databits=7;Stopbits=2;Timeout=-5");
    auto stored = Existing("Old");
    ASSERT_TRUE(host_.Open(*stored));
    // The stored text parses, so the interval is shown as it stands and not replaced by the
    // default 1000.
    EXPECT_EQ(host_.Text(kReadInterval), "-5");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(host_.Boxes().back().text, "The Read Interval (msec) must be from 0 to 2147483647.");
    EXPECT_EQ(ResourceRows(), (Strings{"Old=Port=COM3;BaudRate=1200;Parity=1;Databits=7;Stopbits=2;Timeout=-5"}));
    // 0 is the lowest interval accepted.
    host_.Type(kReadInterval, "0");
    host_.ClickOk();
    EXPECT_EQ(stored->Result(), kDialogOk);
    EXPECT_EQ(ResourceRows(), (Strings{"Old=Port=COM3;BaudRate=1200;Parity=1;Databits=7;Stopbits=2;Timeout=0"}));
}

TEST_F(ModbusCommDlgTest, StoredLineValuesNoButtonStandsForShowTheDefaultsButton) {
    // These settings parse, and only the three button values have no button. Each falls back on
    // its own, while the port, the rate and the timeout of 100 are kept.
    AddResource("Wide", "Port=COM2;BaudRate=9600;Parity=7;Databits=5;Stopbits=9;Timeout=100");
    auto dialog = Existing("Wide");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.Checked(kParityNone));
    EXPECT_TRUE(host_.Checked(kDataEight));
    EXPECT_TRUE(host_.Checked(kStopOne));
    host_.ClickOk();
    // OK writes what the buttons show, so 7, 5 and 9 become the default codes 0, 8 and 0.
    EXPECT_EQ(ResourceRows(), (Strings{"Wide=Port=COM2;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=100"}));
}

TEST_F(ModbusCommDlgTest, AReadIntervalThatIsNoNumberIsRefusedAndNothingIsWritten) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kReadInterval, "soon");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    // Text that is no number is refused during the data exchange, with the class library's message
    // and not the dialog's range message.
    EXPECT_EQ(host_.Boxes()[0].text, ui::NumberExpectedText(true));
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(ModbusCommDlgTest, CancelAndAMissingResourceWriteNothing) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kCommName, "Line 1");
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), kDialogCancelled);

    auto missing = Existing("Gone");
    // A dialog whose row cannot be read does not open at all, so there are no controls to type
    // into and nothing to cancel.
    EXPECT_FALSE(host_.Open(*missing));
    EXPECT_EQ(missing->Result(), kDialogUnreadable);
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(ModbusCommDlgTest, RadioButtonsAskForTheirGroupsFirstTopicAndEveryControlHasItsTooltip) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    // Each pair is the control clicked and the help topic expected. A group's topic is its first
    // button and not its default: eight data bits is the default, yet its help is that of
    // kDataSeven.
    const std::pair<int, int> topics[] = {{kCommName, kCommName},     {kParityEven, kParityNone},
                                          {kParityOdd, kParityNone},  {kStopTwo, kStopOne},
                                          {kStopOneAndHalf, kStopOne}, {kDataEight, kDataSeven},
                                          {kReadInterval, kReadInterval}};
    for (const auto& [control, topic] : topics) host_.HelpClick(control);
    // The loop below indexes Helps(), so a wrong count must end the test here.
    ASSERT_EQ(host_.Helps().size(), std::size(topics));
    for (std::size_t i = 0; i < std::size(topics); ++i) {
        EXPECT_EQ(host_.Helps()[i].file, "rudlow.hlp");
        EXPECT_EQ(host_.Helps()[i].data, static_cast<DWORD>(topics[i].second));
    }
    EXPECT_EQ(host_.ToolTip(kCommName), "name of this communcitaion resource");
    EXPECT_EQ(host_.ToolTip(kParityEven), "even parity");
    EXPECT_EQ(host_.ToolTip(kDataEight), "eight data bits (Modbus default)");
    EXPECT_EQ(host_.ToolTip(kReadInterval), "maximum allowable interval for read or write requests");
}

}  // namespace
}  // namespace qy::cfg::rudlow::testing
