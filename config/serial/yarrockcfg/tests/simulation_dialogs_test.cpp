// The simulation server's thread, device and item dialogs through the scripted host on a configuration
// database.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/framework/dialog/tests/dialog_checks.h"
#include "config/framework/dialog/tests/dialog_database_test.h"
#include "config/serial/yarrockcfg/simulation_device_dialog.h"
#include "config/serial/yarrockcfg/simulation_item_dialog.h"
#include "config/serial/yarrockcfg/simulation_thread_dialog.h"
#include "config/serial/yarrockcfg/yarrock_strings.h"
#include "platform/com/dispatch_driver.h"
#include "servers/serial/yarrock/item_definition.h"

namespace qy::cfg::yarrock::testing {
namespace {

using cfg::testing::Strings;

// A database that refuses the last property write, as a full disk would.
template <class Dialog>
class Failing : public Dialog {
public:
    using Dialog::Dialog;

protected:
    // The dialog's own writes run first and the throw comes after them, so the row is already
    // created and filled when the failure arrives. That is the hardest case for the clean-up.
    void WriteFields() override {
        Dialog::WriteFields();
        // The description given here is the text the tests expect to find in the message box.
        throw DispatchException(static_cast<SCODE>(0x80004005u), 0, "The database could not write the row.", "QYMOXL");
    }
};

class YarrockDialogTest : public cfg::testing::DialogDatabaseTest {
protected:
    // Writes the row directly, without a dialog, so a test can start from a known state. TRUE
    // makes Select create the row.
    void AddThread(const std::string& name) {
        resources_.Select(TRUE, name, kServerName);
    }
    // Select must come first: the setters name no row and act on the selected one. The rate of
    // 5000 differs from the 100 the device dialog stores, so a query shows whether the dialog has
    // written the row.
    void AddDevice(const std::string& name, const std::string& thread) {
        devices_.Select(TRUE, kServerName, name);
        devices_.SetCommResource(thread);
        devices_.SetRate(5000);
    }
    // The type is spelled out in the SQL of this query and the two below; it must stay equal to
    // kServerName. Sorting makes the result independent of the order in which the rows were
    // created.
    Strings Threads() { return Query("SELECT \"resource name\" FROM \"generic resources\" WHERE \"type\" = 'WZ Test' ORDER BY 1"); }
    // "name|thread|rate|address|settings" of every simulation device.
    Strings Devices() {
        // In SQL, joining text with NULL gives NULL, so a row without settings would lose its
        // whole line but for the coalesce.
        return Query("SELECT \"device name\" || '|' || \"comm resource\" || '|' || \"rate\" || '|' || \"address\" || '|' "
                     "|| coalesce(\"settings\", '') FROM \"devices\" WHERE \"server\" = 'WZ Test' ORDER BY 1");
    }
    // "name|device|type|address|on change|rate|count" of every simulation item.
    Strings Items() {
        return Query("SELECT \"item name\" || '|' || \"device\" || '|' || \"native data type\" || '|' || \"address\" || "
                     "'|' || \"on data change\" || '|' || \"rate\" || '|' || \"count\" FROM \"items\" "
                     "WHERE \"server\" = 'WZ Test' ORDER BY 1");
    }

    const DialogLibrary& library_ = YarrockDialogLibrary();
};

// Each step is checked against the table and not just by the dialog's result, so a row left over
// or added by mistake shows up in the next comparison.
TEST_F(YarrockDialogTest, AThreadIsABareNameCreatedRenamedOrLeftAlone) {
    auto fresh = std::make_unique<CTestThreadDlg>(library_, *manager_, resources_);
    ASSERT_TRUE(host_.Open(*fresh));
    EXPECT_EQ(host_.Text(kThreadName), "");
    host_.Type(kThreadName, "Fast");
    host_.F1(kThreadName);  // no help file: no pop-up
    host_.ClickOk();
    EXPECT_EQ(fresh->Result(), kDialogOk);
    EXPECT_EQ(Threads(), (Strings{"Fast"}));
    EXPECT_TRUE(host_.Helps().empty());
    EXPECT_EQ(host_.ToolTip(kThreadName), "");

    // A rename must change the one row: "Slow" alone in the table shows that no second thread was
    // made beside "Fast".
    auto existing = std::make_unique<CTestThreadDlg>("Fast", library_, *manager_, resources_);
    ASSERT_TRUE(host_.Open(*existing));
    EXPECT_EQ(host_.Text(kThreadName), "Fast");
    host_.Type(kThreadName, "Slow");
    host_.ClickOk();
    EXPECT_EQ(Threads(), (Strings{"Slow"}));

    // The typed name must be dropped on cancel; the last query of the test shows that "Other"
    // never became a row.
    auto cancelled = std::make_unique<CTestThreadDlg>(library_, *manager_, resources_);
    ASSERT_TRUE(host_.Open(*cancelled));
    host_.Type(kThreadName, "Other");
    host_.Cancel();
    EXPECT_EQ(cancelled->Result(), kDialogCancelled);
    // No row has this name, so the dialog does not open, and its result tells an unreadable record
    // from a cancelled one.
    auto missing = std::make_unique<CTestThreadDlg>("Gone", library_, *manager_, resources_);
    EXPECT_FALSE(host_.Open(*missing));
    EXPECT_EQ(missing->Result(), kDialogUnreadable);
    EXPECT_EQ(Threads(), (Strings{"Slow"}));
}

TEST_F(YarrockDialogTest, ADeviceRunsOnAThreadAtOneHundredMilliseconds) {
    // T2 is added before T1, so the expected list T1, T2 shows sorting and not the order of
    // creation.
    AddThread("T2");
    AddThread("T1");
    auto fresh = std::make_unique<CTestDeviceDlg>(library_, *manager_, devices_);
    ASSERT_TRUE(host_.Open(*fresh));
    EXPECT_EQ(host_.Entries(kTestDeviceThread), (Strings{"T1", "T2"}));
    EXPECT_EQ(host_.Text(kTestDeviceThread), "T1");
    EXPECT_EQ(host_.Text(kTestDeviceName), "");
    host_.Type(kTestDeviceName, "Sim");
    host_.ClickOk();
    // The test never chose a thread: the first entry, shown at the start, is what gets stored,
    // with a rate of 100 and no address or settings.
    EXPECT_EQ(Devices(), (Strings{"Sim|T1|100||"}));

    // This row starts with a rate of 5000 and ends with 100, because the dialog writes its fixed
    // rate on an edit too. The thread stays T2, which shows that the stored thread is selected and
    // not the first of the list.
    AddDevice("Old", "T2");
    auto existing = std::make_unique<CTestDeviceDlg>("Old", library_, *manager_, devices_);
    ASSERT_TRUE(host_.Open(*existing));
    EXPECT_EQ(host_.Text(kTestDeviceThread), "T2");
    host_.Type(kTestDeviceName, "Older");
    host_.ClickOk();
    EXPECT_EQ(Devices(), (Strings{"Older|T2|100||", "Sim|T1|100||"}));
}

// The database holds no thread, so there is nothing to select. OK must then leave the dialog open,
// show one message and create no row.
TEST_F(YarrockDialogTest, ADeviceWithoutAThreadIsRefused) {
    auto fresh = std::make_unique<CTestDeviceDlg>(library_, *manager_, devices_);
    ASSERT_TRUE(host_.Open(*fresh));
    host_.Type(kTestDeviceName, "Sim");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, "The thread name selection is invalid!");
    EXPECT_TRUE(Devices().empty());
}

TEST_F(YarrockDialogTest, AFailedWriteLeavesNoCreatedRowBehindSoTheNextOkCanCreateIt) {
    AddThread("T1");
    auto device = std::make_unique<Failing<CTestDeviceDlg>>(library_, *manager_, devices_);
    ASSERT_TRUE(host_.Open(*device));
    host_.Type(kTestDeviceName, "Sim");
    host_.ClickOk();
    host_.ClickOk();  // again: the row is created again, not refused as existing
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 2u);
    // The second message is the write failure again, which proves that the second OK got past
    // creating the row. Had the first OK left its row behind, the text would be about an existing
    // name.
    EXPECT_EQ(host_.Boxes()[1].text, "The database could not write the row.");
    EXPECT_TRUE(Devices().empty());

    // The failed dialog left no device, so the row is added directly for the item to belong to.
    AddDevice("Sim", "T1");
    auto item = std::make_unique<Failing<CTestItemDlg>>("Sim", library_, *manager_, devices_, items_);
    ASSERT_TRUE(host_.Open(*item));
    host_.Type(kTestItemName, "Wave");
    host_.ClickOk();
    // The host is shared through the test and keeps its messages: two from the device and one from
    // the item make three.
    ASSERT_EQ(host_.Boxes().size(), 3u);
    EXPECT_EQ(host_.Boxes()[2].text, "The database could not write the row.");
    EXPECT_TRUE(Items().empty());
}

// Only the name is typed, so the stored row spells out the defaults of a new item: SINE with
// amplitude 2 and period 4000, type VT_R8, on change -1, rate 100 and count 1.
TEST_F(YarrockDialogTest, ANewItemIsStoredAsTheServersItemText) {
    AddDevice("Sim", "T1");
    auto dialog = std::make_unique<CTestItemDlg>("Sim", library_, *manager_, devices_, items_);
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kTestItemDevice), "Sim");
    EXPECT_EQ(host_.Text(kTestFunction), "SINE");
    EXPECT_EQ(host_.Text(kTestParameter1Label), "Amplitude");
    EXPECT_EQ(host_.Text(kTestParameter2Label), "Period (msec)");
    EXPECT_EQ(host_.Entries(kTestFunction), (Strings{"RANDOM", "SINE", "LINE", "INT32", "FLOAT32"}));
    host_.Type(kTestItemName, "Wave");
    host_.ClickOk();
    EXPECT_EQ(Items(), (Strings{"Wave|Sim|VT_R8|SINE:2:4000|-1|100.0|1"}));
    // The server's own parser must take the text, which ties the format the dialog writes to the
    // format the server reads.
    std::string text = "SINE:2:4000";
    EXPECT_NO_THROW(qy::yarrock::ParseItem(text, 1, VT_R8));
}

// One function of the item dialog: the label expected for its first parameter, whether it has a
// second one, and the type and address its row must hold.
struct FunctionCase {
    const char* function;
    const char* label1;
    bool second;
    const char* stored;  // "type|address"
};

TEST_F(YarrockDialogTest, EachFunctionNamesItsParametersAndStoresItsText) {
    AddDevice("Sim", "T1");
    // SINE is not in the table because the test before this one covers it as the default.
    const FunctionCase cases[] = {
        {"RANDOM", "Minimum", true, "VT_R8|RANDOM:7:-3"},
        {"LINE", "Slope", true, "VT_R8|LINE:7:-3"},
        {"INT32", "Address", false, "VT_I4|INT32:7"},
        {"FLOAT32", "Address", false, "VT_R4|FLOAT32:7"},
    };
    int n = 0;
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.function);
        // The rows of all the cases stay in the same table, so each case gets its own name, "Item
        // 1" to "Item 4", by which the query below finds its row.
        const std::string name = "Item " + std::to_string(++n);
        auto dialog = std::make_unique<CTestItemDlg>("Sim", library_, *manager_, devices_, items_);
        ASSERT_TRUE(host_.Open(*dialog));
        host_.Type(kTestItemName, name);
        host_.Select(kTestFunction, c.function);
        EXPECT_EQ(host_.Text(kTestParameter1Label), c.label1);
        EXPECT_EQ(host_.Visible(kTestParameter2), c.second);
        host_.Type(kTestParameter1, "7");
        // The second field is typed into only where the function shows it. For INT32 the stored
        // text is "INT32:7", with no trace of the hidden field.
        if (c.second) host_.Type(kTestParameter2, "-3");
        host_.ClickOk();
        const Strings row = Query("SELECT \"native data type\" || '|' || \"address\" FROM \"items\" WHERE \"item name\" = '" +
                                  name + "'");
        EXPECT_EQ(row, (Strings{c.stored}));
        // Cuts the type off: "VT_I4|INT32:7" becomes "INT32:7". If the query found no row, at()
        // throws and the test fails there.
        std::string text = row.at(0).substr(row.at(0).find('|') + 1);
        // The parser is given the type that belongs to the function, the same one the case expects
        // in the row; RANDOM and LINE are both VT_R8.
        const VARTYPE vt = std::string(c.function) == "INT32" ? VT_I4 : std::string(c.function) == "FLOAT32" ? VT_R4 : VT_R8;
        EXPECT_NO_THROW(qy::yarrock::ParseItem(text, 1, vt));
    }
}

// Both rows are set up directly, in lower case and without a type, as a program other than the
// dialog might leave them. The test shows what the dialog makes of them on reading and what it
// changes on OK.
TEST_F(YarrockDialogTest, AnExistingItemIsReadBackAndRenamed) {
    AddDevice("Sim", "T1");
    items_.Select(TRUE, kServerName, "Sim", "Cell");
    items_.SetAddress("int32:12");
    items_.SetRate(moxl::testing::R8(250.0).get());
    items_.Select(TRUE, kServerName, "Sim", "Noise");
    items_.SetAddress("random:0");  // another tool's, short of its second parameter
    auto cell = std::make_unique<CTestItemDlg>("Sim", "Cell", library_, *manager_, devices_, items_);
    ASSERT_TRUE(host_.Open(*cell));
    EXPECT_EQ(host_.Text(kTestFunction), "INT32");
    EXPECT_EQ(host_.Text(kTestParameter1), "12");
    // The text "int32:12" has no second parameter, so the hidden field holds 4000, the period a
    // new SINE item starts with.
    EXPECT_EQ(host_.Text(kTestParameter2), "4000");
    EXPECT_FALSE(host_.Visible(kTestParameter2));
    EXPECT_EQ(host_.Text(kTestRate), "250");
    host_.Type(kTestItemName, "Cell 2");
    host_.ClickOk();
    auto noise = std::make_unique<CTestItemDlg>("Sim", "Noise", library_, *manager_, devices_, items_);
    ASSERT_TRUE(host_.Open(*noise));
    EXPECT_EQ(host_.Text(kTestFunction), "RANDOM");
    // RANDOM does show its second parameter; the one missing from the text is read as 0 and not as
    // the default 4000.
    EXPECT_EQ(host_.Text(kTestParameter2), "0");
    host_.Cancel();
    // OK rewrote the first row in the server's form: "int32:12" became "INT32:12" and the missing
    // type VT_I4, while on change and the rate of 250 were kept. The cancelled row still has its
    // lower-case text and no type.
    EXPECT_EQ(Items(), (Strings{"Cell 2|Sim|VT_I4|INT32:12|0|250.0|1", "Noise|Sim||random:0|0|0.0|1"}));
}

// The closing queries show that the refusals added no row and changed none: the device still has
// the rate of 5000 it was set up with.
TEST_F(YarrockDialogTest, EveryRecordNeedsAName) {
    AddThread("T1");
    AddDevice("Sim", "T1");
    auto thread = std::make_unique<CTestThreadDlg>(library_, *manager_, resources_);
    cfg::testing::ExpectNameRequired(*thread, kThreadName, "A name must be specified in the \"Thread Name\" field.");
    auto device = std::make_unique<CTestDeviceDlg>(library_, *manager_, devices_);
    cfg::testing::ExpectNameRequired(*device, kTestDeviceName, "A name must be specified in the \"Device Name\" field.");
    auto item = std::make_unique<CTestItemDlg>("Sim", library_, *manager_, devices_, items_);
    cfg::testing::ExpectNameRequired(*item, kTestItemName, "A name must be specified in the \"Item Name\" field.");
    EXPECT_EQ(Threads(), (Strings{"T1"}));
    EXPECT_EQ(Devices(), (Strings{"Sim|T1|5000||"}));
    EXPECT_TRUE(Items().empty());
}

TEST_F(YarrockDialogTest, AnItemTheServerWouldRefuseOrOfADeviceItLacksIsNotWritten) {
    AddThread("T1");
    AddDevice("Sim", "T1");
    struct Case {
        const char* function;
        const char* parameter1;
        const char* parameter2;  // nullptr: left as shown
        const char* message;
    };
    // The refused case has to stand before the accepted one: it expects an empty item table, and
    // the accepted case leaves its row there. A null message marks a case that must be stored.
    const Case cases[] = {
        // A period of 0 makes the angle infinite.
        {"SINE", "2", "0", "The \"Test Function\" item \"SINE:2:0\" is refused by the server (status 32819): check its parameters."},
        {"RANDOM", "-2147483648", "2147483647", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        auto dialog = std::make_unique<CTestItemDlg>("Sim", library_, *manager_, devices_, items_);
        // Each case has a host of its own, so the messages compared below are this case's alone,
        // and a dialog left open by a refusal does not reach the next case.
        ui::ScriptedHost host;
        ASSERT_TRUE(host.Open(*dialog));
        host.Type(kTestItemName, "Wave");
        host.Select(kTestFunction, c.function);
        host.Type(kTestParameter1, c.parameter1);
        host.Type(kTestParameter2, c.parameter2);
        host.ClickOk();
        if (c.message == nullptr) {
            EXPECT_FALSE(host.IsOpen());
            EXPECT_EQ(Items(), (Strings{"Wave|Sim|VT_R8|RANDOM:-2147483648:2147483647|-1|100.0|1"}));
            continue;
        }
        EXPECT_TRUE(host.IsOpen());
        EXPECT_EQ(cfg::testing::BoxTexts(host), (Strings{c.message}));
        // The focus goes to the first parameter, though in this case the second one, the period,
        // is at fault.
        EXPECT_EQ(host.FocusId(), kTestParameter1);
        EXPECT_TRUE(Items().empty());
    }

    // A device with no row: its item could never load.
    auto orphan = std::make_unique<CTestItemDlg>("Gone", library_, *manager_, devices_, items_);
    EXPECT_EQ(cfg::testing::RefusedTexts(*orphan, cfg::testing::Typing(kTestItemName, "Lost")),
              (Strings{"The \"Device\" \"Gone\" is no device of the server: its item could never load."}));
    // The table still holds just the row from the accepted case, so the refused item was not
    // written.
    EXPECT_EQ(Items(), (Strings{"Wave|Sim|VT_R8|RANDOM:-2147483648:2147483647|-1|100.0|1"}));
}

}  // namespace
}  // namespace qy::cfg::yarrock::testing
