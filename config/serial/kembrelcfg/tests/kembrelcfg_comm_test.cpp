// The Mitsubishi communication-resource dialog through the scripted host: defaults, stored values repaired
// silently on opening, the check's refusals with its texts, an existing resource read back and renamed.
#include <memory>
#include <string>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/serial/kembrelcfg/mitsubishi_comm_dialog.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::kembrel {
namespace {

using testing::Strings;

using KembrelcfgCommTest = testing::CommDialogTest<CKembrelCommDialog>;

// The untouched defaults must pass the check and be stored. Parity and stop bits go to the row as
// list positions, so "None" becomes 0 and "1 bit" becomes 0, while data bits keep their real
// number, 7.
TEST_F(KembrelcfgCommTest, ANewResourceWithTheDefaultsWritesSevenDataBitsAndNoParity) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kPort), "COM1");
    EXPECT_EQ(host_.Text(kBaudRate), "9600");
    EXPECT_EQ(host_.Text(kParity), "None");
    EXPECT_EQ(host_.Text(kDataBits), "7 bits");
    EXPECT_EQ(host_.Text(kStopBits), "1 bit");
    EXPECT_EQ(host_.Text(kTimeout), "1000");
    EXPECT_EQ(host_.ToolTip(kDataBits), "set the number of data bits (default is seven)");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(),
              (Strings{"New Resource=Port=COM1;BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000"}));
}

// Only the refused fields change: baud rate 110 becomes 9600 and the time-out 5000000 becomes
// 1000, while COM2, parity 2 and 8 data bits stay. Stop bits 7 falls back to the stored value 1,
// shown as "1.5 bits", not to the 0 a new resource starts with. The row changes only through OK.
TEST_F(KembrelcfgCommTest, StoredValuesTheCheckRefusesAreRepairedSilently) {
    AddResource("Line", "Port=COM2;BaudRate=110;Parity=2;Databits=8;Stopbits=7;Timeout=5000000");
    auto dialog = Comm("Line");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(host_.Text(kBaudRate), "9600");
    EXPECT_EQ(host_.Text(kParity), "Even");
    EXPECT_EQ(host_.Text(kDataBits), "8 bits");
    EXPECT_EQ(host_.Text(kStopBits), "1.5 bits");
    EXPECT_EQ(host_.Text(kTimeout), "1000");
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{"Line=Port=COM2;BaudRate=9600;Parity=2;Databits=8;Stopbits=1;Timeout=1000"}));
}

// Two limits apply in turn. 1000000 is inside the exchange's 0 to 9999999, so the check refuses it
// with its own text; 10000000 fails in the exchange and shows the range text instead. The dialog
// stays open after the first refusal, which lets the second value be typed into it.
TEST_F(KembrelcfgCommTest, ATimeOutTheExchangeTakesButTheCheckRefusesShowsTheChecksText) {
    auto dialog = Comm();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kTimeout, "1000000");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, Message(32901));
    EXPECT_EQ(host_.Boxes()[0].type, ui::MB_ICONWARNING);
    host_.Type(kTimeout, "10000000");
    host_.ClickOk();
    EXPECT_EQ(host_.Boxes().back().text, ui::RangeText("0", "9999999", true));
    EXPECT_TRUE(ResourceRows().empty());
}

// Every field is out of range here. With false the check only reports, so the port is still LPT1
// afterwards; with true it replaces each value but still returns the code of the first refusal,
// the port's. The last call returns 0, which shows that the repaired values themselves pass.
TEST_F(KembrelcfgCommTest, TheCheckRepairsEveryRefusedValueAndNamesTheFirst) {
    CommSettings settings{"LPT1", 110, 3, 9, 4, -1};
    EXPECT_EQ(CheckMitsubishiCommSettings(settings, false), 32896u);
    EXPECT_EQ(settings.port, "LPT1");
    EXPECT_EQ(CheckMitsubishiCommSettings(settings, true), 32896u);
    EXPECT_EQ(settings.port, "COM1");
    EXPECT_EQ(settings.baudRate, 9600);
    EXPECT_EQ(settings.parity, 0);
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.stopBits, 1);
    EXPECT_EQ(settings.timeout, 1000);
    EXPECT_EQ(CheckMitsubishiCommSettings(settings, false), 0u);
}

TEST_F(KembrelcfgCommTest, CancelAndAResourceThatIsGoneWriteNothing) {
    ExpectResourceDialogEndings<CKembrelCommDialog>();
    EXPECT_TRUE(ResourceRows().empty());
}

TEST_F(KembrelcfgCommTest, AStoredDevicePathIsKeptAndANameIsRequired) {
    // The check's COMn rule does not apply to a path (a stored COM12 is still repaired to COM1).
    ExpectStoredLinesKept<CKembrelCommDialog>(
        {"Port=/dev/ttyUSB0;BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000",
         "Port=/dev/ttyS3;BaudRate=19200;Parity=2;Databits=8;Stopbits=2;Timeout=0"});
    // The row list can be empty at the end only if the stored lines above were removed again and
    // the nameless resource was not written.
    auto dialog = Comm();
    testing::ExpectNameRequired(*dialog, kResourceName, "A name must be specified in the \"Resource Name\" field.");
    EXPECT_TRUE(ResourceRows().empty());
}

}  // namespace
}  // namespace qy::cfg::kembrel
