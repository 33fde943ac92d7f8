// Durnholtcfg's three dialogs through the scripted host on a configuration database and a GEF_CFG.INI of the
// test's own: defaults, lists, refusals with nothing written, the rows and the settings file as they are left
// (read back from the file's text, as the server's toolkit reads it), renames, help topics, and the faults
// mended (sections removed only after the commit, names the file cannot hold, the toolkit's time-out section,
// a name held by the other kind's row, exact port matching, bounded addresses).
#include <gtest/gtest.h>

#include "config/framework/dialog/record_values.h"
#include "config/framework/dialog/tests/dialog_checks.h"
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"
#include "config/vendor/durnholtcfg/gef_device_dialog.h"
#include "config/vendor/durnholtcfg/gef_item_dialog.h"
#include "config/vendor/durnholtcfg/tests/gef_fixture.h"
#include "platform/ui/data_exchange.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {
namespace {

using cfg::testing::BoxTexts;
using cfg::testing::RefusedTexts;
using cfg::testing::Strings;
using ui::ScriptedHost;

// Puts rows straight into the database, past the dialogs, so a test decides separately what the
// rows say and what the settings file says. The file gets a section when a test calls SetIni, when
// a dialog saves, or when a list query repairs it. Expected file texts are compared whole, so the
// order of sections and keys counts as much as their values.
class GefDialogTest : public testing::GefTest {
protected:
    void AddPort(const std::string& name) { AddResource(name, "TCPIP_ETH"); }
    // AddDevice takes no rate, so the rate is set afterwards on the row that Select has just made
    // current; SetRate must follow Select. The 1000 given here is also the dialog's default, so a
    // test that wants to see a loaded rate has to set another one.
    void AddGeDevice(const std::string& name, const std::string& port, const std::string& address,
                     const std::string& model = "Series 90-70") {
        AddDevice(name, port, address, cfg::TextVariant("").get(), model);
        Db().Devices().Select(FALSE, kServerName, name);
        Db().Devices().SetRate(1000);
    }
    // The address the device server's toolkit reads for a device on a port.
    static std::string ToolkitAddress(const std::string& port, const std::string& device) {
        // The names go in as the server hands them over, in fixed fields. snprintf cuts a text
        // that is too long and still ends it with a null.
        hct::NameBlock names;
        std::snprintf(names.port, sizeof names.port, "%s", port.c_str());
        std::snprintf(names.device, sizeof names.device, "%s", device.c_str());
        hct::AddressRecord address{};
        // The transport tells whether the address may be used. Anything but TCP comes back as
        // text, such as "transport -1", which cannot be mistaken for a dotted address, so one
        // comparison in a test covers both outcomes.
        const LONG transport = hct::ReadDeviceConfig(names, address);
        if (transport != hct::kTransportTcp) return "transport " + std::to_string(transport);
        return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
               "." + std::to_string(address[3]);
    }
};

// ---- port ----

TEST_F(GefDialogTest, ANewPortHasTheDefaultsAndWritesItsRowAndSection) {
    // Without a name the constructor opens a new record; with a name in front, as in the tests
    // below, it loads that record.
    CGefCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "GE Comm Configuration");
    EXPECT_EQ(host_.Text(comm_control::kName), "");
    // VME_PORT is offered although OK refuses it: the choice is checked when saving, not by
    // leaving it out of the list.
    EXPECT_EQ(host_.Entries(comm_control::kType), (Strings{"TCPIP_ETH", "VME_PORT"}));
    EXPECT_EQ(host_.Text(comm_control::kType), "TCPIP_ETH");
    EXPECT_EQ(host_.ToolTip(comm_control::kName), "name of this communication resource");
    EXPECT_EQ(host_.ToolTip(comm_control::kType), "type of port for communication");
    host_.Type(comm_control::kName, "ETH1");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(ResourceRows(), (Strings{"ETH1=TCPIP_ETH"}));
    // The row and the section are two separate writes, so each is checked on its own.
    EXPECT_EQ(Ini(), "[ETH1]\nTYPE=TCPIP_ETH\n");
}

// A port owns its whole section: saving replaces it, so PORT=COM2 goes and TYPE stands alone. The
// time-out section in front must come through unchanged. Saving a device differs, as it sets one
// key and keeps the rest.
TEST_F(GefDialogTest, AnExistingPortWithoutTypeShowsTcpAndOkWritesTheSectionWithTypeAlone) {
    AddPort("ETH1");
    SetIni("[HCT_Timeout]\nCONNECT_TIMEOUT=3000\n[ETH1]\nPORT=COM2\n");
    CGefCommDlg dialog("ETH1", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Text(comm_control::kName), "ETH1");
    EXPECT_EQ(host_.Text(comm_control::kType), "TCPIP_ETH");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(Ini(), "[HCT_Timeout]\nCONNECT_TIMEOUT=3000\n[ETH1]\nTYPE=TCPIP_ETH\n");
}

// SNP_SERIAL is in the file but not among the two entries. If the dialog fell back to TCPIP_ETH
// here, as it does for a missing TYPE, a plain OK would overwrite the section and lose both the
// type and PORT=COM1.
TEST_F(GefDialogTest, AStoredTypeTheListLacksIsNotReplacedByTheDefault) {
    AddPort("SER1");
    const std::string before = "[SER1]\nTYPE=SNP_SERIAL\nPORT=COM1\n";
    SetIni(before);
    CGefCommDlg dialog("SER1", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(host_.Selection(comm_control::kType), -1);
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(BoxTexts(host_), (Strings{"A type must be chosen in the \"Port Type\" field."}));
    EXPECT_EQ(Ini(), before);
}

// A name can be taken in two places, and both are tried: PLC1 has just a section in the file, PLC9
// just a row in the database. ETH1 is free, since no port row or section has it, so its refusal
// comes from the type alone.
TEST_F(GefDialogTest, APortNameOrTypeItCannotStoreIsRefusedWithNothingWritten) {
    AddGeDevice("PLC9", "ETH1", "10.0.0.9");  // a device row without a section
    const std::string before = "[HCT_Timeout]\nREQUEST_TIMEOUT=1000\n[PLC1]\nIP_ADDR=10.0.0.1\n";
    struct Case {
        const char* name;
        const char* type;
        std::string message;
    };
    const std::string label = "\"Port Name\"";
    for (const Case& c : {
             Case{"PLC1", "TCPIP_ETH", "A device with the name 'PLC1' already exists!\nEnter a new \"Port Name\"."},
             // The file's sections compare without regard to case.
             Case{"plc1", "TCPIP_ETH", "A device with the name 'plc1' already exists!\nEnter a new \"Port Name\"."},
             // The device's row holds the name even though its section is missing.
             Case{"PLC9", "TCPIP_ETH", "A device with the name 'PLC9' already exists!\nEnter a new \"Port Name\"."},
             Case{"ETH1", "VME_PORT", "The VME_PORT type is currently not supported."},
             Case{"hct_timeout", "TCPIP_ETH",
                  "\"hct_timeout\" names the time-out section of gef_cfg.ini: enter another " + label + "."},
             Case{"ETH]1", "TCPIP_ETH",
                  "The " + label +
                      " names a section of gef_cfg.ini: it cannot hold a line break or \"]\", nor begin or end "
                      "with a blank."},
             Case{" ETH1", "TCPIP_ETH",
                  "The " + label +
                      " names a section of gef_cfg.ini: it cannot hold a line break or \"]\", nor begin or end "
                      "with a blank."},
             Case{"", "TCPIP_ETH", "A name must be specified in the \"Port Name\" field."},
         }) {
        SCOPED_TRACE(c.name);
        // Every round starts from the same file text, so a write that slipped through in one case
        // cannot hide in the next.
        SetIni(before);
        CGefCommDlg dialog(Library(), Db());
        EXPECT_EQ(RefusedTexts(dialog,
                               [&](ScriptedHost& host) {
                                   host.Paste(comm_control::kName, c.name);
                                   host.Select(comm_control::kType, c.type);
                               }),
                  (Strings{c.message}));
        // The device row PLC9 is still there; this list holds port rows, of which there must be
        // none.
        EXPECT_EQ(ResourceRows(), Strings{});
        EXPECT_EQ(Ini(), before);
    }
}

// The limit is kMaxSectionName, one less than the toolkit's name field, which leaves room for the
// closing null. Of 33 letters pasted the edit keeps 32, and that shortened name is what gets
// stored.
TEST_F(GefDialogTest, APortNameIsBoundedByTheToolkitsNameField) {
    CGefCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Paste(comm_control::kName, std::string(33, 'p'));
    EXPECT_EQ(host_.Text(comm_control::kName), std::string(32, 'p'));
    host_.ClickOk();
    EXPECT_EQ(ResourceRows(), (Strings{std::string(32, 'p') + "=TCPIP_ETH"}));
}

// Covers a rename to another section and a rename within the same one. In the second case,
// removing the old name after writing the new one would delete the section just written, because
// "A" and "a" are one section to the file.
TEST_F(GefDialogTest, RenamingAPortMovesItsSectionOnlyOnceTheRowIsRenamed) {
    struct Case {
        const char* from;
        const char* to;
        const char* after;
    };
    for (const Case& c : {
             Case{"A", "B", "[PLC]\nIP_ADDR=1.2.3.4\n[B]\nTYPE=TCPIP_ETH\n"},
             // Only the letter case changes: one section, written afresh under the new spelling and not removed.
             Case{"A", "a", "[PLC]\nIP_ADDR=1.2.3.4\n[a]\nTYPE=TCPIP_ETH\n"},
         }) {
        SCOPED_TRACE(c.to);
        AddPort(c.from);
        // [PLC] is put after the port's section to show where the new one lands: the old section
        // goes and the new one is added at the end, so [PLC] comes first afterwards. MODEM_DIAL
        // does not move along, since the section is written afresh with TYPE alone.
        SetIni(std::string("[") + c.from + "]\nTYPE=TCPIP_ETH\nMODEM_DIAL=5551234\n[PLC]\nIP_ADDR=1.2.3.4\n");
        CGefCommDlg dialog(c.from, Library(), Db());
        ASSERT_TRUE(host_.Open(dialog));
        host_.Type(comm_control::kName, c.to);
        host_.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
        EXPECT_EQ(ResourceRows(), (Strings{std::string(c.to) + "=TCPIP_ETH"}));
        EXPECT_EQ(Ini(), c.after);
        // Removes the renamed row so that the next round again has a single port. This call takes
        // the name before the server; the Delete of devices and items takes the server first.
        Db().GenericResource().Delete(c.to, kServerName);
    }
}

// The order of steps is what counts: the row is renamed first and the old section removed after
// that. The other way round, the refused rename would leave port A in the database without its
// section.
TEST_F(GefDialogTest, AFailingPortRenameKeepsTheOldSection) {
    AddPort("A");
    AddPort("B");
    const std::string before = "[A]\nTYPE=TCPIP_ETH\nMODEM_DIAL=5551234\n";
    SetIni(before);
    CGefCommDlg dialog("A", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Type(comm_control::kName, "B");  // the database refuses a second port B
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    // Just the number of boxes is checked; the wording of the database's refusal is left open.
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(ResourceRows(), (Strings{"A=TCPIP_ETH", "B=TCPIP_ETH"}));
    EXPECT_EQ(Ini(), before);
}

// The row is committed before the file is written, so a failing file does not undo the save: the
// dialog still ends with OK and the box tells the user. The advice in the text relies on
// RepairPortSections, which writes a missing TYPE when the ports are listed.
TEST_F(GefDialogTest, APortSavedWhileTheFileCannotBeWrittenIsReported) {
    // This can come before Open because the port dialog lists no ports and so writes nothing while
    // opening. The device dialog would not open in this state.
    MakeIniUnwritable();
    CGefCommDlg dialog(Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Type(comm_control::kName, "ETH1");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(BoxTexts(host_),
              (Strings{"The port \"ETH1\" was saved, but its section of gef_cfg.ini could not be written. Listing "
                       "the ports writes it again."}));
    EXPECT_EQ(ResourceRows(), (Strings{"ETH1=TCPIP_ETH"}));
}

// Neither way of ending without a save may leave a trace, so one check of the rows and the file at
// the end serves for both dialogs.
TEST_F(GefDialogTest, AMissingPortEndsWith3AndCancelWith5) {
    CGefCommDlg missing("NONE", Library(), Db());
    cfg::testing::ExpectUnreadable(host_, missing);
    CGefCommDlg cancelled(Library(), Db());
    cfg::testing::ExpectCancelled(host_, cancelled);
    EXPECT_EQ(ResourceRows(), Strings{});
    EXPECT_EQ(Ini(), "");
}

// ---- device ----

TEST_F(GefDialogTest, ANewDeviceHasTheDefaultsAndWritesItsRowAndAddress) {
    // Added in reverse on purpose: the list must come back as ETH1, ETH2, and the default is its
    // first entry, not the port added first.
    AddPort("ETH2");
    AddPort("ETH1");
    CGefDeviceDlg dialog(Library(), Db(), Ports());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "GE Device Configuration");
    EXPECT_EQ(host_.Text(device_control::kName), "");
    EXPECT_EQ(host_.Entries(device_control::kModel), (Strings{"Series 90-70", "Series 90-30", "Series 90-20"}));
    EXPECT_EQ(host_.Text(device_control::kModel), "Series 90-70");
    EXPECT_EQ(host_.Entries(device_control::kPort), (Strings{"ETH1", "ETH2"}));
    EXPECT_EQ(host_.Text(device_control::kPort), "ETH1");
    EXPECT_EQ(host_.Text(device_control::kAddress), "");
    EXPECT_EQ(host_.Text(device_control::kRate), "1000");
    EXPECT_EQ(host_.ToolTip(device_control::kAddress), "I.P address of this device");
    // Listing the ports gave each its section.
    EXPECT_EQ(Ini(), "[ETH1]\nTYPE=TCPIP_ETH\n[ETH2]\nTYPE=TCPIP_ETH\n");

    host_.Type(device_control::kName, "PLC");
    host_.Select(device_control::kModel, "Series 90-30");
    host_.Type(device_control::kAddress, "10.1.2.3");
    // The fraction is dropped, not rounded: 1500.9 is stored as 1500.
    host_.Type(device_control::kRate, "1500.9");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|ETH1|10.1.2.3|Series 90-30|1500|"}));
    // Reads the result by the server's own route, through the port's TYPE and the device's
    // IP_ADDR, so it fails if either section is missing or spelled in a way the toolkit does not
    // find.
    EXPECT_EQ(ToolkitAddress("ETH1", "PLC"), "10.1.2.3");
}

TEST_F(GefDialogTest, AnExistingDeviceShowsTheFilesAddressOrZeroAndWritesIt) {
    AddPort("ETH1");
    AddGeDevice("PLC", "ETH1", "10.9.9.9", "Series 90-20");
    Db().Devices().Select(FALSE, kServerName, "PLC");
    // 250 instead of the fixture's 1000, so that a rate loaded from the row can be told from the
    // default.
    Db().Devices().SetRate(250);
    struct Case {
        const char* before;
        const char* shown;
        const char* after;
    };
    // Saving sets IP_ADDR and leaves the section's other keys alone. In the first case the file
    // stays as it was; in the second the missing key is added after SNP_ID, at the end of the
    // section.
    for (const Case& c : {
             Case{"[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=10.1.1.1\nSNP_ID=X\n", "10.1.1.1",
                  "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=10.1.1.1\nSNP_ID=X\n"},
             // The row's address is never shown: without IP_ADDR the dialog shows 0, which OK writes.
             Case{"[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nSNP_ID=X\n", "0",
                  "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nSNP_ID=X\nIP_ADDR=0\n"},
         }) {
        SCOPED_TRACE(c.shown);
        SetIni(c.before);
        CGefDeviceDlg dialog("PLC", Library(), Db(), Ports());
        ASSERT_TRUE(host_.Open(dialog));
        EXPECT_EQ(host_.Text(device_control::kAddress), c.shown);
        EXPECT_EQ(host_.Text(device_control::kRate), "250");
        EXPECT_EQ(host_.Text(device_control::kModel), "Series 90-20");
        EXPECT_EQ(host_.Text(device_control::kPort), "ETH1");
        host_.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
        EXPECT_EQ(Ini(), c.after);
        EXPECT_EQ(DeviceRows(), (Strings{std::string("PLC|ETH1|") + c.shown + "|Series 90-20|250|"}));
    }
}

// Each case spoils one value and keeps the others good, so the one box expected belongs to that
// value. The focus must return to the field at fault, which tells the user where to type.
TEST_F(GefDialogTest, ADeviceValueItCannotStoreIsRefusedWithNothingWritten) {
    AddPort("ETH1");
    // A row that is there beforehand makes the later check of the rows stronger: it shows that
    // nothing was added and that nothing existing was changed.
    AddGeDevice("Other", "NOWHERE", "1.1.1.1");
    const std::string before = "[ETH1]\nTYPE=TCPIP_ETH\n[HCT_Timeout]\nCONNECT_TIMEOUT=3000\n";
    // One text covers everything a reader of the file would strip or break: quotes and outer
    // blanks would be gone when the address is read back, and a line break would end the value
    // early.
    const std::string notHeld =
        "The \"I.P. Address\" is stored in gef_cfg.ini: it cannot hold a line break, begin or end with a blank, or "
        "stand in quotes.";
    struct Case {
        const char* what;
        std::string name;
        std::string address;
        std::string rate;
        std::string message;
        int focus;
    };
    for (const Case& c : {
             Case{"a port's section", "ETH1", "1.2.3.4", "1000",
                  "A communications  resource  with the name 'ETH1' already exists!\nEnter a new \"Device Name\".",
                  device_control::kName},
             Case{"a port's section in other letters", "eth1", "1.2.3.4", "1000",
                  "A communications  resource  with the name 'eth1' already exists!\nEnter a new \"Device Name\".",
                  device_control::kName},
             Case{"the time-out section", "HCT_TIMEOUT", "1.2.3.4", "1000",
                  "\"HCT_TIMEOUT\" names the time-out section of gef_cfg.ini: enter another \"Device Name\".",
                  device_control::kName},
             Case{"no address", "PLC", "", "1000", "The device I.P. address is invalid.", device_control::kAddress},
             Case{"an address in quotes", "PLC", "\"1.2.3.4\"", "1000", notHeld, device_control::kAddress},
             Case{"an address with a blank after it", "PLC", "1.2.3.4 ", "1000", notHeld, device_control::kAddress},
             Case{"a rate below 1", "PLC", "1.2.3.4", "0.5", ui::RangeText("1", "32768", false),
                  device_control::kRate},
             Case{"a rate above 32768", "PLC", "1.2.3.4", "40000", ui::RangeText("1", "32768", false),
                  device_control::kRate},
         }) {
        SCOPED_TRACE(c.what);
        SetIni(before);
        CGefDeviceDlg dialog(Library(), Db(), Ports());
        // A host for each round: a refused dialog stays open on its host, and the shared one would
        // also collect the boxes of earlier cases.
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        host.Paste(device_control::kName, c.name);
        host.Paste(device_control::kAddress, c.address);
        host.Paste(device_control::kRate, c.rate);
        host.ClickOk();
        EXPECT_TRUE(host.IsOpen());
        EXPECT_EQ(BoxTexts(host), (Strings{c.message}));
        EXPECT_EQ(host.FocusId(), c.focus);
        EXPECT_EQ(DeviceRows(), (Strings{"Other|NOWHERE|1.1.1.1|Series 90-70|1000|"}));
        EXPECT_EQ(Ini(), before);
    }
}

TEST_F(GefDialogTest, ADeviceSavedWhileTheFileCannotBeWrittenIsReported) {
    AddPort("ETH1");
    CGefDeviceDlg dialog(Library(), Db(), Ports());
    ASSERT_TRUE(host_.Open(dialog));
    // Must come after Open. Opening lists the ports and writes the section ETH1 lacks; with the
    // file already closed to writing, that repair would fail and the dialog would not open at all.
    MakeIniUnwritable();
    host_.Type(device_control::kName, "PLC");
    host_.Type(device_control::kAddress, "10.0.0.1");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(BoxTexts(host_),
              (Strings{"The device \"PLC\" was saved, but its section of gef_cfg.ini could not be written. Listing "
                       "the devices writes it again."}));
    EXPECT_EQ(DeviceRows(), (Strings{"PLC|ETH1|10.0.0.1|Series 90-70|1000|"}));
}

// 1009 is message::kNoPort. With no port in the database the list is empty and nothing can be
// selected, although the name and address are good. The file stays empty too, as listing found no
// port to write a section for.
TEST_F(GefDialogTest, WithoutAPortOkGives1009) {
    CGefDeviceDlg dialog(Library(), Db(), Ports());
    EXPECT_EQ(RefusedTexts(dialog,
                           [](ScriptedHost& host) {
                               host.Type(device_control::kName, "PLC");
                               host.Type(device_control::kAddress, "1.2.3.4");
                           }),
              (Strings{"The device comm resource selection is invalid."}));
    EXPECT_EQ(DeviceRows(), Strings{});
    EXPECT_EQ(Ini(), "");
}

// The dialog checks whether the file can hold the text, not whether it is an address: a host name,
// a part above 255 and a bare 0 are all stored. The refusal is left to the toolkit.
TEST_F(GefDialogTest, TheAddressIsFreeTextStoredAsTypedUpToWhatTheToolkitReads) {
    AddPort("ETH1");
    for (const std::string& address : {std::string("plc.example"), std::string("300.1.1.1"), std::string("0"),
                                       std::string(32, '1')}) {
        SCOPED_TRACE(address);
        CGefDeviceDlg dialog(Library(), Db(), Ports());
        ASSERT_TRUE(host_.Open(dialog));
        host_.Type(device_control::kName, "PLC");
        host_.Paste(device_control::kAddress, address + "9");  // one more than the edit takes
        // For the 32 ones the extra 9 makes 33 characters and the edit keeps 32; "0" becomes "09",
        // 2 characters, and is kept whole. The next Paste puts the intended address in its place.
        EXPECT_EQ(host_.Text(device_control::kAddress).size(), std::min<std::size_t>(address.size() + 1, 32));
        host_.Paste(device_control::kAddress, address);
        host_.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
        EXPECT_EQ(DeviceRows(), (Strings{"PLC|ETH1|" + address + "|Series 90-70|1000|"}));
        EXPECT_EQ(Ini(), "[ETH1]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=" + address + "\n");
        // The toolkit reads back exactly what was stored (and refuses what it cannot connect to).
        EXPECT_EQ(ToolkitAddress("ETH1", "PLC"), "transport -1");
        // The row and the section both go, so that PLC is a new name again in the next round.
        Db().Devices().Delete(kServerName, "PLC");
        SetIni("[ETH1]\nTYPE=TCPIP_ETH\n");
    }
}

// D2 has a section but no row, so the name is free. Its NSAP stays and IP_ADDR is added after it,
// while D1's section goes as a whole: SNP_ID=OLD is not carried over to the new name.
TEST_F(GefDialogTest, RenamingADeviceRemovesTheOldSectionAfterTheCommitAndKeepsTheNewSectionsKeys) {
    AddPort("ETH1");
    AddGeDevice("D1", "ETH1", "10.0.0.1");
    SetIni("[ETH1]\nTYPE=TCPIP_ETH\n[D1]\nIP_ADDR=10.0.0.1\nSNP_ID=OLD\n[D2]\nNSAP=0102\n");
    CGefDeviceDlg dialog("D1", Library(), Db(), Ports());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Type(device_control::kName, "D2");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    EXPECT_EQ(DeviceRows(), (Strings{"D2|ETH1|10.0.0.1|Series 90-70|1000|"}));
    EXPECT_EQ(Ini(), "[ETH1]\nTYPE=TCPIP_ETH\n[D2]\nNSAP=0102\nIP_ADDR=10.0.0.1\n");
}

// D2 already has a row, so the database refuses the rename. Both sections must be as before: D1
// still needs its address, and D2's must not have been overwritten with 10.0.0.1.
TEST_F(GefDialogTest, AFailingDeviceRenameKeepsTheOldSection) {
    AddPort("ETH1");
    AddGeDevice("D1", "ETH1", "10.0.0.1");
    AddGeDevice("D2", "ETH1", "10.0.0.2");
    const std::string before = "[ETH1]\nTYPE=TCPIP_ETH\n[D1]\nIP_ADDR=10.0.0.1\nSNP_ID=OLD\n[D2]\nIP_ADDR=10.0.0.2\n";
    SetIni(before);
    CGefDeviceDlg dialog("D1", Library(), Db(), Ports());
    ASSERT_TRUE(host_.Open(dialog));
    host_.Type(device_control::kName, "D2");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    EXPECT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(Ini(), before);
}

// The two lists match differently. A port has to match in full, because a near match would
// silently move the device to another port. A model may match by its beginning, so "Series 90"
// selects "Series 90-70", the first entry that starts with it.
TEST_F(GefDialogTest, TheStoredPortIsMatchedWholeAndAnUnknownModelLeavesNoSelection) {
    AddPort("PORT2");
    AddGeDevice("PLC", "PORT", "1.2.3.4", "Series 90");
    AddGeDevice("Odd", "PORT2", "1.2.3.5", "Series 80");
    SetIni("[PORT2]\nTYPE=TCPIP_ETH\n[PLC]\nIP_ADDR=1.2.3.4\n[Odd]\nIP_ADDR=1.2.3.5\n");
    {
        // "PORT" is not "PORT2": no port is chosen and OK says so. The model keeps its first-entry match.
        CGefDeviceDlg dialog("PLC", Library(), Db(), Ports());
        ASSERT_TRUE(host_.Open(dialog));
        EXPECT_EQ(host_.Selection(device_control::kPort), -1);
        EXPECT_EQ(host_.Text(device_control::kModel), "Series 90-70");
        host_.ClickOk();
        EXPECT_EQ(BoxTexts(host_), (Strings{"The device comm resource selection is invalid."}));
        // The refusal left the dialog open, so it is closed before the next one is tried.
        host_.Cancel();
    }
    {
        // A model no entry begins with: no selection, and OK stores the empty text the server refuses.
        CGefDeviceDlg dialog("Odd", Library(), Db(), Ports());
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        EXPECT_EQ(host.Selection(device_control::kModel), -1);
        host.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    }
    // PLC keeps "Series 90" although the dialog showed "Series 90-70", because its OK was refused
    // and nothing was stored. Odd was saved without a selection, hence the empty model between its
    // bars.
    EXPECT_EQ(DeviceRows(), (Strings{"Odd|PORT2|1.2.3.5||1000|", "PLC|PORT|1.2.3.4|Series 90|1000|"}));
}

// Two causes with one ending: the record is not there, or the list the dialog needs cannot be
// built. In the second case RepairPortSections throws because the file cannot be written, and the
// dialog gives up instead of showing an incomplete list.
TEST_F(GefDialogTest, ADeviceWhosePortListCannotBeReadOrWhoseRowIsMissingEndsWith3) {
    CGefDeviceDlg missing("NONE", Library(), Db(), Ports());
    cfg::testing::ExpectUnreadable(host_, missing);
    // The port without a section cannot get one: the list query fails, and the dialog with it.
    AddPort("ETH1");
    MakeIniUnwritable();
    CGefDeviceDlg unlisted(Library(), Db(), Ports());
    ui::ScriptedHost host;
    cfg::testing::ExpectUnreadable(host, unlisted);
    EXPECT_EQ(DeviceRows(), Strings{});
}

// ---- item ----

TEST_F(GefDialogTest, ANewItemHasTheDefaultsAndStoresItsRowAndAttributes) {
    // Takes the dialog's results: CopyOut fills it after OK, and its fields must agree with the
    // row written to the database.
    cfg::RecordDialogRequest request = cfg::testing::Request(cfg::RecordKind::Item, true, "PLC");
    CGefItemDlg dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    EXPECT_EQ(dialog.Caption(), "GE Item Configuration");
    EXPECT_EQ(host_.Text(item_control::kName), "New Item");
    EXPECT_EQ(host_.Text(item_control::kDevice), "PLC");
    EXPECT_EQ(host_.Text(item_control::kDataType), "2-byte UInt");
    EXPECT_EQ(host_.Text(item_control::kAccessData), "%R");
    EXPECT_EQ(host_.Entries(item_control::kAccessData),
              (Strings{"%R", "%AI", "%AQ", "%I", "%Q", "%T", "%M", "%G", "%SA", "%SB", "%SC", "%S", "CPU TYPE",
                       "STATE", "DATE"}));
    EXPECT_EQ(host_.Text(item_control::kOffset), "1");
    EXPECT_EQ(host_.Text(item_control::kCount), "1");
    EXPECT_EQ(host_.Text(item_control::kRate), "1000");
    EXPECT_TRUE(host_.Checked(item_control::kOnChange));
    // %R, the default region, has no bit form, so Byte is checked and Bit cannot be chosen until
    // the region changes.
    EXPECT_TRUE(host_.Checked(item_control::kByte));
    EXPECT_FALSE(host_.Enabled(item_control::kBit));
    EXPECT_EQ(host_.ToolTip(item_control::kBit), "bit wise data access");
    host_.ClickOk();
    EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
    dialog.CopyOut(request);
    // The address is put together from two controls, the region and the offset, with a colon
    // between them.
    EXPECT_EQ(request.item.address, "%R:1");
    EXPECT_EQ(request.item.nativeDataType, "VT_UI2");
    EXPECT_EQ(request.item.count, 1);
    EXPECT_EQ(request.item.rate, 1000.0);
    EXPECT_EQ(request.item.onDataChange, TRUE);
    EXPECT_EQ(ItemRows(), (Strings{"PLC|New Item|%R:1|VT_UI2|1|1000.0|-1|2"}));
}

// The region, offset, mode, type and count chosen, in that order, and what OK does with them.
struct ItemCase {
    const char* what;
    const char* region;
    const char* offset;
    bool bit;
    const char* type;
    const char* count;
    std::string stored;  // the item row, or "" when refused
    std::string message;
};

// Three forms of address come out: region and offset ("%G:3"), the same with BIT between them
// ("%I:BIT:17"), and the bare name for CPU TYPE and STATE, where the offset is dropped. Those two
// also demand 2-byte UInt and a count of one. The limits 1 and 32768 are tried from just outside,
// with offset 0 and count 32769.
TEST_F(GefDialogTest, TheAddressIsComposedFromTheChoicesAndTheSpecialItemsAreChecked) {
    const std::vector<ItemCase> cases{
        {"a bit of %I", "%I", "17", true, "Boolean", "8", "PLC|I|%I:BIT:17|VT_BOOL|8|1000.0|-1|2", ""},
        {"bytes of %G", "%G", "3", false, "1-byte UInt", "4", "PLC|I|%G:3|VT_UI1|4|1000.0|-1|2", ""},
        {"bit chosen before %R", "%R", "17", true, "2-byte Int", "1", "PLC|I|%R:17|VT_I2|1|1000.0|-1|2", ""},
        {"CPU TYPE", "CPU TYPE", "1", false, "2-byte UInt", "1", "PLC|I|CPU TYPE|VT_UI2|1|1000.0|-1|2", ""},
        {"CPU TYPE signed", "CPU TYPE", "1", false, "2-byte Int", "1", "",
         "The item data type must be 2-byte UInt for CPU TYPE reads."},
        {"CPU TYPE twice", "CPU TYPE", "1", false, "2-byte UInt", "2", "",
         "The item count for CPU TYPE reads must be one."},
        {"STATE", "STATE", "1", false, "2-byte UInt", "1", "PLC|I|STATE|VT_UI2|1|1000.0|-1|2", ""},
        {"STATE as a real", "STATE", "1", false, "4-byte Real", "1", "",
         "The item data type must be 2-byte UInt for STATE reads."},
        {"STATE twice", "STATE", "1", false, "2-byte UInt", "3", "", "The item count for STATE reads must be one."},
        {"DATE", "DATE", "1", false, "2-byte UInt", "1", "", "The requested access data type is not yet supported."},
        {"offset 0", "%R", "0", false, "2-byte UInt", "1", "", ui::RangeText("1", "32768", true)},
        {"count 32769", "%R", "1", false, "2-byte UInt", "32769", "", ui::RangeText("1", "32768", true)},
        // Stored: the server, not the dialog, refuses what it cannot read.
        {"a wide read", "%R", "1", false, "2-byte Int", "1025", "PLC|I|%R:1|VT_I2|1025|1000.0|-1|2", ""},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGefItemDlg dialog("PLC", Library(), Db());
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        host.Type(item_control::kName, "I");
        if (c.bit) {
            host.Select(item_control::kAccessData, "%I");
            host.Click(item_control::kBit);
        }
        host.Select(item_control::kAccessData, c.region);
        host.Type(item_control::kOffset, c.offset);
        host.Select(item_control::kDataType, c.type);
        host.Type(item_control::kCount, c.count);
        host.ClickOk();
        EXPECT_EQ(BoxTexts(host), c.message.empty() ? Strings{} : Strings{c.message});
        EXPECT_EQ(ItemRows(), c.stored.empty() ? Strings{} : Strings{c.stored});
        // Leaves no item behind, since the rows are compared as a whole and the name "I" is used
        // again.
        if (!c.stored.empty()) Db().Items().Delete(kServerName, "PLC", "I");
    }
}

TEST_F(GefDialogTest, ARegionWithoutABitFormDisablesTheRadiosAndChecksByte) {
    CGefItemDlg dialog("PLC", Library(), Db());
    ASSERT_TRUE(host_.Open(dialog));
    struct Case {
        const char* region;
        bool radios;
    };
    for (const Case& c : {Case{"%I", true}, Case{"%S", true}, Case{"%AQ", false}, Case{"%M", true},
                          Case{"CPU TYPE", false}, Case{"%G", true}, Case{"STATE", false}, Case{"%T", true},
                          Case{"DATE", false}, Case{"%R", false}}) {
        SCOPED_TRACE(c.region);
        // Each round starts from %Q with Bit checked, so the result does not depend on the region
        // tried before. From there a region with a bit form keeps Bit, and one without it must
        // switch to Byte and disable both.
        host_.Select(item_control::kAccessData, "%Q");
        host_.Click(item_control::kBit);
        host_.Select(item_control::kAccessData, c.region);
        EXPECT_EQ(host_.Enabled(item_control::kByte), c.radios);
        EXPECT_EQ(host_.Enabled(item_control::kBit), c.radios);
        EXPECT_EQ(host_.Checked(item_control::kBit), c.radios);
        EXPECT_EQ(host_.Checked(item_control::kByte), !c.radios);
    }
}

// Loading normalises and saving writes the normalised form, so opening an item and pressing OK can
// change its address. BIT is dropped where the region has no bit form ("%R:BIT:5" becomes "%R:5"),
// and an offset outside 1 to 32768 becomes 1, as with 0 and 40000.
TEST_F(GefDialogTest, AStoredItemLoadsAsTheServerReadsItAndIsStoredBackInItsOwnForm) {
    struct Case {
        const char* stored;
        const char* type;
        const char* region;
        const char* offset;
        bool bit;
        const char* written;
    };
    for (const Case& c : {
             Case{"%R:BIT:5", "VT_I2", "%R", "5", false, "%R:5"},
             Case{"%I:BIT:17", "VT_BOOL", "%I", "17", true, "%I:BIT:17"},
             Case{"CPU TYPE", "VT_UI2", "CPU TYPE", "1", false, "CPU TYPE"},
             Case{"%Q:0", "VT_UI1", "%Q", "1", false, "%Q:1"},
             Case{"%AI:40000", "VT_I2", "%AI", "1", false, "%AI:1"},
             // "%S" is its own region, not the first entry it begins ("%SA").
             Case{"%S:7", "VT_UI1", "%S", "7", false, "%S:7"},
         }) {
        SCOPED_TRACE(c.stored);
        // The rate of 250 differs from the default of 1000, which shows that the stored row was
        // loaded.
        AddItem("PLC", "I", c.stored, c.type, 1, 250.0);
        CGefItemDlg dialog("PLC", "I", Library(), Db());
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        EXPECT_EQ(host.Text(item_control::kAccessData), c.region);
        EXPECT_EQ(host.Text(item_control::kOffset), c.offset);
        EXPECT_EQ(host.Checked(item_control::kBit), c.bit);
        EXPECT_EQ(host.Text(item_control::kRate), "250");
        host.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
        EXPECT_EQ(Rows("SELECT address FROM items"), (Strings{c.written}));
        Db().Items().Delete(kServerName, "PLC", "I");
    }
}

// Both cases use the same region and the same count of 24, so the data type alone decides whether
// the column is filled.
TEST_F(GefDialogTest, OnlyABooleanItemStoresItsBitCount) {
    struct Case {
        const char* type;
        const char* bitCount;
    };
    for (const Case& c : {Case{"Boolean", "24"}, Case{"1-byte UInt", "NULL"}}) {
        SCOPED_TRACE(c.type);
        CGefItemDlg dialog("PLC", Library(), Db());
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(dialog));
        host.Select(item_control::kAccessData, "%M");
        host.Select(item_control::kDataType, c.type);
        host.Type(item_control::kCount, "24");
        host.ClickOk();
        EXPECT_EQ(dialog.Result(), cfg::kDialogOk);
        // coalesce turns a database null into the word NULL, so that a column left unset can be
        // told from one holding an empty text.
        EXPECT_EQ(Rows("SELECT coalesce(\"bit count\", 'NULL') FROM items"), (Strings{c.bitCount}));
        // The name was not typed, so the item is stored under the default "New Item".
        Db().Items().Delete(kServerName, "PLC", "New Item");
    }
}

TEST_F(GefDialogTest, EachControlOpensItsHelpTopic) {
    AddPort("ETH1");
    struct Case {
        int control;
        DWORD topic;
    };
    CGefCommDlg comm(Library(), Db());
    CGefDeviceDlg device(Library(), Db(), Ports());
    CGefItemDlg item("PLC", Library(), Db());
    // Holds pointers to the three dialogs above, which therefore have to outlive the loop. Byte
    // and Bit share topic 1123.
    const std::vector<std::pair<ui::Dialog*, std::vector<Case>>> dialogs{
        {&comm, {{comm_control::kName, 1017}, {comm_control::kType, 1019}}},
        {&device,
         {{device_control::kName, 39000},
          {device_control::kModel, 1000},
          {device_control::kPort, 39006},
          {device_control::kAddress, 1122},
          {device_control::kRate, 1120}}},
        {&item,
         {{item_control::kName, 40013},
          {item_control::kDevice, 1041},
          {item_control::kDataType, 1062},
          {item_control::kAccessData, 1119},
          {item_control::kOffset, 1049},
          {item_control::kByte, 1123},
          {item_control::kBit, 1123},
          {item_control::kRate, 1038},
          {item_control::kOnChange, 1040},
          {item_control::kCount, 1110}}},
    };
    for (const auto& [dialog, cases] : dialogs) {
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(*dialog));
        // Without this the dialog would stand on %R with both radios disabled, and the cases for
        // Byte and Bit would ask for help on controls that cannot be used.
        if (dialog == &item) host.Select(item_control::kAccessData, "%I");  // a region with a bit form
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            host.F1(c.control);
            // Stops the test here if F1 opened nothing, because back() on an empty list is
            // undefined.
            ASSERT_FALSE(host.Helps().empty());
            EXPECT_EQ(host.Helps().back().file, "Durnholt.hlp");
            EXPECT_EQ(host.Helps().back().command, ui::HELP_CONTEXTPOPUP);
            EXPECT_EQ(host.Helps().back().data, c.topic);
        }
        host.Cancel();
    }
}

}  // namespace
}  // namespace qy::durnholtcfg
