// The S5 communication-resource dialog through the scripted host: defaults, the time-out's range, an
// existing resource read back, and the radio buttons' help topics.
#include <memory>
#include <string>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::quarnel {
namespace {

using testing::Strings;

using QuarnelcfgCommTest = testing::CommDialogTest<CSiemensCommDialog>;

// Ties the checked buttons to the stored codes: even parity is written as 2 and one stop bit as 0,
// while the data bits are stored as their own number. The resource name is left at its default
// too.
TEST_F(QuarnelcfgCommTest, ANewResourceWithTheDefaultsWritesEvenParityAndNoTimeOut) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kBaudRate), "9600");
    EXPECT_TRUE(host_.Checked(kParityEven));
    EXPECT_TRUE(host_.Checked(kDataEight));
    EXPECT_TRUE(host_.Checked(kStopOne));
    EXPECT_EQ(host_.Text(kTimeout), "0");
    EXPECT_EQ(host_.ToolTip(kBaudRate), "baud rate of this communication resource");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{"New Resource=Port=COM1;BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0"}));
}

// Uses the first value above the limit. A refusal shows the range message, leaves the dialog open
// for correction and writes no row.
TEST_F(QuarnelcfgCommTest, ATimeOutBeyond30000IsRefused) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kTimeout, "30001");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(BoxTexts(), (Strings{ui::RangeText("0", "30000", true)}));
    EXPECT_TRUE(ResourceRows().empty());
}

// Each stored value differs from the default, so a field that was not read back would show. Odd
// parity is code 1 and two stop bits are code 2.
TEST_F(QuarnelcfgCommTest, AnExistingResourceIsReadBackAndItsRadioButtonsAskForTheirGroupsTopic) {
    AddResource("Line", "Port=COM2;BaudRate=4800;Parity=1;Databits=7;Stopbits=2;Timeout=300");
    auto dialog = Comm("Line");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kPort), "COM2");
    EXPECT_EQ(host_.Text(kBaudRate), "4800");
    EXPECT_TRUE(host_.Checked(kParityOdd));
    EXPECT_TRUE(host_.Checked(kDataSeven));
    EXPECT_TRUE(host_.Checked(kStopTwo));
    EXPECT_EQ(host_.Text(kTimeout), "300");
    // None of the clicked buttons is the one whose topic is expected: even parity asks for the
    // topic of kParityNone, eight data bits for that of kDataSeven, and one and a half stop bits
    // for that of kStopOne.
    host_.HelpClick(kParityEven);
    host_.HelpClick(kDataEight);
    host_.HelpClick(kStopOneAndHalf);
    ASSERT_EQ(host_.Helps().size(), 3u);
    EXPECT_EQ(host_.Helps()[0].file, "Quarnel.hlp");
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(kParityNone));
    EXPECT_EQ(host_.Helps()[1].data, static_cast<DWORD>(kDataSeven));
    EXPECT_EQ(host_.Helps()[2].data, static_cast<DWORD>(kStopOne));
    // A changed name must rename the row: a single line remains, with its settings untouched.
    host_.Type(kResourceName, "Line 2");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{"Line 2=Port=COM2;BaudRate=4800;Parity=1;Databits=7;Stopbits=2;Timeout=300"}));
}

TEST_F(QuarnelcfgCommTest, CancelAndAResourceThatIsGoneWriteNothing) {
    ExpectResourceDialogEndings<CSiemensCommDialog>();
    EXPECT_TRUE(ResourceRows().empty());
}

// Stored ports longer than a COMn name must survive opening and saving, as must the other settings
// beside them.
TEST_F(QuarnelcfgCommTest, AStoredDevicePathIsKeptAndANameIsRequired) {
    // The list's four-character limit is for its COMn names.
    ExpectStoredLinesKept<CSiemensCommDialog>(
        {"Port=/dev/ttyUSB0;BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0",
         "Port=/dev/serial/by-id/usb-plc-if00;BaudRate=19200;Parity=1;Databits=7;Stopbits=2;Timeout=300"});
    auto dialog = Comm();
    testing::ExpectNameRequired(*dialog, kResourceName, "A name must be specified in the \"Name\" field.");
    EXPECT_TRUE(ResourceRows().empty());
}

}  // namespace
}  // namespace qy::cfg::quarnel
