// The Modbus device dialog through the scripted host on a configuration database.
#include "config/serial/rudlowcfg/modbus_device_dialog.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/data_exchange.h"
#include "rudlow_dialog_fixture.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/tests/legacy_settings_bytes.h"

namespace qy::cfg::rudlow::testing {
namespace {

// The dialog's whole default text; rows are compared with it exactly, key order included. The
// register width is stored as its number of bytes, so "2-bytes" in the list becomes 2.
constexpr const char* kDefaultDeviceSettings =
    "Reg Width=2;Retry Count=2;Timeout=1000;Max Coils=1000;Max Discretes=1000;Max HRegs=100;Max IRegs=100";

class ModbusDeviceDlgTest : public RudlowDialogTest {
protected:
    // COM2 is added before COM1 so that the list's order shows sorting and not insertion. The
    // first entry in name order, COM1, is what a new device starts with.
    void SetUp() override {
        RudlowDialogTest::SetUp();
        AddResource("COM2", "Port=COM2;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000");
        AddResource("COM1", "Port=COM1;BaudRate=9600;Parity=0;Databits=8;Stopbits=0;Timeout=1000");
    }
    std::unique_ptr<CModbusDeviceDlg> New() {
        return std::make_unique<CModbusDeviceDlg>(library_, *manager_, devices_);
    }
    std::unique_ptr<CModbusDeviceDlg> Existing(const std::string& name) {
        return std::make_unique<CModbusDeviceDlg>(name, library_, *manager_, devices_);
    }
    // Writes a row without the dialog. Select with TRUE comes first because the setters after it
    // act on the selected row. Address 17 and rate 250 differ from the dialog's defaults of 1 and
    // 1000, so a test can tell read values from defaults.
    void AddDevice(const std::string& name, const std::string& resource, const ComVariant& settings) {
        devices_.Select(TRUE, kServerName, name);
        devices_.SetProtocol("RTU");
        devices_.SetAddress("17");
        devices_.SetRate(250);
        devices_.SetCommResource(resource);
        devices_.SetSettings(settings.get());
    }
    // "name|protocol|address|rate|flag 1|flag 2|resource|settings" of every Modbus device, in name order.
    Strings DeviceRows() {
        // Joining text with NULL gives NULL in SQL, so without coalesce a device lacking settings
        // would lose its whole row text. Sorting by column 1 sorts by the joined text, which
        // starts with the name.
        return Query("SELECT \"device name\" || '|' || \"protocol\" || '|' || \"address\" || '|' || \"rate\" || '|' || "
                     "\"device flag 1\" || '|' || \"device flag 2\" || '|' || \"comm resource\" || '|' || "
                     "coalesce(\"settings\", '') FROM \"devices\" WHERE \"server\" = 'Rudlow' ORDER BY 1");
    }
    // The settings of the device's row as the server takes them.
    modbus::ModbusDeviceSettings ServerSettings(const std::string& name) {
        // This moves the selection of devices_, the same record set the dialogs work on.
        devices_.Select(FALSE, kServerName, name);
        return modbus::ModbusSettingsOfValue(devices_.GetSettings().get());
    }
};

TEST_F(ModbusDeviceDlgTest, ANewDeviceShowsTheDefaultsAndStoresWhatTheServerReads) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Entries(kDeviceResource), (Strings{"COM1", "COM2"}));
    // Covers the edits and lists together; a failure prints the control's id, since the loop has
    // no other trace.
    const std::pair<int, const char*> shown[] = {
        {kDeviceName, "New Device"}, {kDeviceResource, "COM1"}, {kSlaveAddress, "1"},   {kRetryCount, "2"},
        {kDeviceRate, "1000"},       {kRegisterWidth, "2-bytes"}, {kDeviceTimeout, "1000"}, {kMaxDiscretes, "1000"},
        {kMaxCoils, "1000"},         {kMaxIRegs, "100"},          {kMaxHRegs, "100"}};
    for (const auto& [control, text] : shown) EXPECT_EQ(host_.Text(control), text) << control;
    EXPECT_EQ(host_.ToolTip(kDeviceRate), "default rate at which child items are Advised upon");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(DeviceRows(), (Strings{std::string("New Device|RTU|1|1000|0|0|COM1|") + kDefaultDeviceSettings}));
    modbus::ModbusDeviceSettings expected;
    // Only the retry count is set, and the other fields keep the server structure's own defaults.
    // The comparison therefore also fails if the dialog's defaults and the server's drift apart.
    expected.retryCount = 2;
    EXPECT_EQ(ServerSettings("New Device"), expected);
}

struct Refusal {
    int control;
    const char* typed;
    std::string message;  // empty: the class library's range message, with the focus on the control
};

TEST_F(ModbusDeviceDlgTest, ValuesTheServerCannotUseAreRefusedAndNothingIsWritten) {
    // The range cases try values just past a limit: address 256 is refused while 255 is stored in
    // another test. For the rate, 0 and -4 are not above zero; 0.5 is, but holds no whole
    // millisecond, and 3e9 is over 2147483647, so those two get the range message.
    const Refusal cases[] = {
        {kDeviceName, "", "A name must be specified in the \"Device Name\" field."},
        {kDeviceRate, "0", "The advise rate must be greater than zero."},
        {kDeviceRate, "-4", "The advise rate must be greater than zero."},
        {kDeviceRate, "0.5", "The advise rate must be from 1 to 2147483647 milliseconds."},
        {kDeviceRate, "3e9", "The advise rate must be from 1 to 2147483647 milliseconds."},
        {kSlaveAddress, "256", ""},
        {kSlaveAddress, "-1", ""},
        {kRetryCount, "0", ""},
        {kRetryCount, "101", ""},
        {kMaxCoils, "2049", ""},
        {kMaxDiscretes, "0", ""},
        {kMaxIRegs, "129", ""},
        {kMaxHRegs, "129", ""},
        {kDeviceTimeout, "2147483648", ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + "=" + c.typed);
        // A fresh dialog for each case leaves one wrong field at a time, so the message can only
        // be about that field.
        auto dialog = New();
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Type(c.control, c.typed);
        const std::size_t boxes = host_.Boxes().size();
        host_.ClickOk();
        EXPECT_TRUE(host_.IsOpen());
        ASSERT_EQ(host_.Boxes().size(), boxes + 1);
        // The range messages are the class library's wording, so these cases check that the focus
        // went to the offending control.
        if (c.message.empty()) {
            EXPECT_EQ(host_.FocusId(), c.control);
        } else {
            EXPECT_EQ(host_.Boxes().back().text, c.message);
        }
        host_.Cancel();
    }
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    // The list offers this width, but OK refuses it. The empty table checked at the end covers the
    // cases in the loop as well.
    host_.Select(kRegisterWidth, "4-bytes");
    host_.ClickOk();
    EXPECT_EQ(host_.Boxes().back().text, "The selected register width is not yet supported.");
    EXPECT_TRUE(DeviceRows().empty());
}

TEST_F(ModbusDeviceDlgTest, AFractionOfTheRateIsDropped) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    // The rate is cut and not rounded: 1000.9 is stored as 1000, where rounding would give 1001.
    host_.Type(kDeviceRate, "1000.9");
    host_.Type(kSlaveAddress, "255");
    host_.ClickOk();
    EXPECT_EQ(DeviceRows(), (Strings{std::string("New Device|RTU|255|1000|0|0|COM1|") + kDefaultDeviceSettings}));
}

TEST_F(ModbusDeviceDlgTest, AnExistingDeviceIsReadIntoTheControlsAndRenamed) {
    // The values differ from the defaults, and the four maximums differ from one another, so two
    // controls filled from each other's key would be noticed.
    AddDevice("Pump", "COM2",
              moxl::testing::Text("Reg Width=2;Retry Count=5;Timeout=300;Max Coils=16;Max Discretes=32;"
                                  "Max HRegs=8;Max IRegs=4"));
    auto dialog = Existing("Pump");
    ASSERT_TRUE(host_.Open(*dialog));
    const std::pair<int, const char*> shown[] = {
        {kDeviceName, "Pump"},    {kDeviceResource, "COM2"}, {kSlaveAddress, "17"}, {kRetryCount, "5"},
        {kDeviceRate, "250"},     {kDeviceTimeout, "300"},   {kMaxCoils, "16"},     {kMaxDiscretes, "32"},
        {kMaxHRegs, "8"},         {kMaxIRegs, "4"}};
    for (const auto& [control, text] : shown) EXPECT_EQ(host_.Text(control), text) << control;
    host_.Type(kDeviceName, "Pump 2");
    // Only the name and this maximum are edited; the expected row shows the rest written back as
    // read, including the protocol and the resource.
    host_.Type(kMaxHRegs, "9");
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(DeviceRows(), (Strings{"Pump 2|RTU|17|250|0|0|COM2|Reg Width=2;Retry Count=5;Timeout=300;Max Coils=16;"
                                     "Max Discretes=32;Max HRegs=9;Max IRegs=4"}));
}

TEST_F(ModbusDeviceDlgTest, SettingsThatDoNotParseShowTheMessageOnceAndTheDefaults) {
    AddDevice("Pump", "COM1", moxl::testing::Text("Reg Width=2;Retry Count=x"));
    auto dialog = Existing("Pump");
    ASSERT_TRUE(host_.Open(*dialog));
    // Exactly one box, so the failed parse is reported once however often the settings are used
    // while opening.
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, kUnrecognisedDeviceText);
    EXPECT_EQ(host_.Text(kRetryCount), "2");
    EXPECT_EQ(host_.Text(kMaxHRegs), "100");
    // The slave address has its own column, so it survives settings that do not parse.
    EXPECT_EQ(host_.Text(kSlaveAddress), "17");
}

TEST_F(ModbusDeviceDlgTest, LegacySettingsBytesAreRewrittenAsTheServerReadsThemEvenOnCancel) {
    const std::string text = "Reg Width=2;Retry Count=4;Timeout=700;Max Coils=64;Max Discretes=64;Max HRegs=20;"
                             "Max IRegs=10";
    // The first case is the binary record. Its numbers follow the order of the text beside it:
    // width 2, retries 3, timeout 500, coils 800, discretes 900, holding registers 50, input
    // registers 60.
    const std::pair<std::vector<BYTE>, std::string> cases[] = {
        {modbus::testing::LegacyRecordBytes({2, 3, 500, 800, 900, 50, 60}),
         "Reg Width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=900;Max HRegs=50;Max IRegs=60"},
        {modbus::testing::Utf16Bytes(text), text},  // any other length is the settings string in UTF-16, as the server reads it
    };
    char letter = 'A';
    for (const auto& [bytes, stored] : cases) {
        SCOPED_TRACE(stored);
        const std::string name = std::string("Old ") + letter++;  // the last row in name order
        AddDevice(name, "COM1", moxl::testing::ByteArray(bytes));
        // Taken before the dialog opens, since the row is rewritten even when the dialog is
        // cancelled. Comparing it with a later reading shows that the new form means the same to
        // the server.
        const modbus::ModbusDeviceSettings before = ServerSettings(name);
        auto dialog = Existing(name);
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Cancel();
        EXPECT_EQ(DeviceRows().back(), name + "|RTU|17|250|0|0|COM1|" + stored);
        EXPECT_EQ(ServerSettings(name), before);
    }
}

TEST_F(ModbusDeviceDlgTest, AResourceTheListLacksMustBeChosenAgain) {
    // SetUp adds only COM1 and COM2, so COM7 names a resource that is not there.
    AddDevice("Pump", "COM7", moxl::testing::Text(kDefaultDeviceSettings));
    auto dialog = Existing("Pump");
    ASSERT_TRUE(host_.Open(*dialog));
    // Nothing is selected in its place: defaulting to COM1 would move the device to another line
    // on OK.
    EXPECT_EQ(host_.Selection(kDeviceResource), ui::CB_ERR);
    host_.ClickOk();
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, "Choose a comm resource from the list.");
    host_.Select(kDeviceResource, "COM2");
    host_.ClickOk();
    // After the new choice only the resource changes; address, rate and settings are those of the
    // stored row.
    EXPECT_EQ(DeviceRows(), (Strings{std::string("Pump|RTU|17|250|0|0|COM2|") + kDefaultDeviceSettings}));
}

TEST_F(ModbusDeviceDlgTest, CancelAndAMissingDeviceWriteNothing) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kDeviceName, "Pump");
    host_.Cancel();
    EXPECT_EQ(dialog->Result(), kDialogCancelled);
    auto missing = Existing("Gone");
    // The row is looked up when the dialog opens, and a missing one is neither shown nor created,
    // as the empty table below confirms.
    EXPECT_FALSE(host_.Open(*missing));
    EXPECT_EQ(missing->Result(), kDialogUnreadable);
    EXPECT_TRUE(DeviceRows().empty());
}

}  // namespace
}  // namespace qy::cfg::rudlow::testing
