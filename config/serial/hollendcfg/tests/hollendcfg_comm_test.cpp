// The DirectNET communication-resource dialog through the scripted host: defaults, refusals, an existing
// resource read back and renamed, and the settings text the framework's reader (and the server) take.
#include <memory>
#include <string>

#include "config/framework/comm_settings.h"
#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/hollendcfg_strings.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::hollend {
namespace {

using testing::Strings;

using HollendcfgCommTest = testing::CommDialogTest<CDirectNETCommDialog>;

// Accepts the dialog untouched, so the stored text shows what each default turns into. The checked
// odd-parity button becomes Parity=1, and Databits and Stopbits are written as well although the
// test sets no control for them.
TEST_F(HollendcfgCommTest, ANewResourceWithTheDefaultsWritesOddParityAt19200) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kResourceName), "New Resource");
    EXPECT_EQ(host_.Entries(kPort).size(), 9u);
    EXPECT_EQ(host_.Text(kPort), "COM1");
    EXPECT_EQ(host_.Entries(kBaudRate), (Strings{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"}));
    EXPECT_EQ(host_.Text(kBaudRate), "19200");
    EXPECT_TRUE(host_.Checked(kParityOdd));
    EXPECT_EQ(host_.Text(kTimeout), "1000");
    EXPECT_EQ(host_.ToolTip(kParityOdd), "Parity for communications with device");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    const std::string text = "Port=COM1;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000";
    EXPECT_EQ(ResourceRows(), (Strings{"New Resource=" + text}));
    CommSettings read;
    // The text is parsed again because a row that merely looks right is of no use if the settings
    // reader rejects it.
    ASSERT_TRUE(ParseCommSettings(text, read));
    EXPECT_EQ(read.baudRate, 19200);
}

// Each case spoils one field of an otherwise default dialog, so the single expected text can only
// come from that field. A new dialog is made per case to keep one bad value from affecting the
// next.
TEST_F(HollendcfgCommTest, AnEmptyNameOrATimeOutBeyond65535IsRefused) {
    struct Case {
        int control;
        const char* value;
        std::string message;
        UINT icon;
    };
    // The name message comes from the library's string table, while the timeout message is the
    // general range text of the data exchange. 65536 is the first value above the limit; 65535
    // itself is kept in AStoredDevicePathIsKept.
    for (const Case& c : {Case{kResourceName, "", Message(text::kNameRequired), ui::MB_ICONWARNING},
                          Case{kTimeout, "65536", ui::RangeText("0", "65535", true), ui::MB_ICONEXCLAMATION}}) {
        SCOPED_TRACE(c.value);
        auto dialog = Comm();
        EXPECT_EQ(testing::RefusedTexts(*dialog, testing::Typing(c.control, c.value)), (Strings{c.message}));
        EXPECT_TRUE(ResourceRows().empty());
    }
}

// Changes only the name and the baud rate, so port, parity and timeout must survive the trip
// through the controls.
TEST_F(HollendcfgCommTest, AnExistingResourceIsReadBackAndRenamed) {
    AddResource("Line", "Port=COM3;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=500");
    auto dialog = Comm("Line");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kPort), "COM3");
    EXPECT_EQ(host_.Text(kBaudRate), "9600");
    EXPECT_TRUE(host_.Checked(kParityNone));
    EXPECT_EQ(host_.Text(kTimeout), "500");
    host_.Type(kResourceName, "Line 2");
    host_.Select(kBaudRate, "38400");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{"Line 2=Port=COM3;BaudRate=38400;Parity=0;Databits=8;Stopbits=0;Timeout=500"}));
}

// Neither ending may leave a row behind, which is checked once after both have run.
TEST_F(HollendcfgCommTest, CancelAndAResourceThatIsGoneWriteNothing) {
    ExpectResourceDialogEndings<CDirectNETCommDialog>();
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(HollendcfgCommTest, AStoredDevicePathIsKept) {
    // The check's COMn rule does not apply to a path; a COMn the list lacks is still refused on OK.
    ExpectStoredLinesKept<CDirectNETCommDialog>(
        {"Port=/dev/ttyUSB0;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000",
         "Port=/dev/pts/4;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=65535"});
}

}  // namespace
}  // namespace qy::cfg::hollend
