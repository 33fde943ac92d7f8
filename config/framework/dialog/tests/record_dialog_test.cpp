// The record dialog base through the scripted host on a real configuration database: new and existing
// records, rename, cancel, an unreadable record, failing writes, duplicate names, help and tooltips.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_database_test.h"
#include "sample_comm_dialog.h"

namespace qy::cfg::testing {
namespace {

class RecordDialogTest : public DialogDatabaseTest {
protected:
    Strings Rows() { return ResourceRows("Sample"); }
    void AddRow(const std::string& name, const std::string& settings) {
        AddResource(name, "Sample", moxl::testing::Text(settings));
    }
    // The dialogs get the fixture's own wrappers, not copies, so a row selected by AddRow is still
    // the current one when a dialog starts.
    std::unique_ptr<SampleCommDialog> New() { return std::make_unique<SampleCommDialog>(*manager_, resources_); }
    std::unique_ptr<SampleCommDialog> Existing(const std::string& name) {
        return std::make_unique<SampleCommDialog>(name, *manager_, resources_);
    }
};

TEST_F(RecordDialogTest, ANewRecordIsCreatedAndWrittenOnOk) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kName), "New Resource");
    EXPECT_EQ(host_.Text(kPort), "COM1");
    host_.Type(kName, "Line 1");
    host_.Select(kPort, "COM3");
    // Odd is the second button of the parity group, so its position 1 is what ends up in the row
    // as Parity=1.
    host_.Click(kOdd);
    host_.Type(kInterval, "250");
    host_.ClickOk();
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_EQ(host_.EndCode(), ui::IDOK);
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Rows(), (Strings{"Line 1=Port=COM3;Parity=1;Timeout=250"}));
    EXPECT_TRUE(host_.Boxes().empty());
}

TEST_F(RecordDialogTest, AnExistingRecordIsReadThenRenamedAndWritten) {
    AddRow("Old", "Port=COM2;Parity=2;Timeout=500");
    auto dialog = Existing("Old");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kName), "Old");
    EXPECT_EQ(host_.Text(kPort), "COM2");
    // The stored Parity=2 is a position in the radio group: 0 is None, 1 Odd and 2 Even.
    EXPECT_TRUE(host_.Checked(kEven));
    EXPECT_EQ(host_.Text(kInterval), "500");
    host_.Type(kName, "Renamed");
    host_.Click(kNone);
    // Enter on the next line acts as the OK button. The row then shows parity 0 under the new
    // name, with port and interval as they were read.
    host_.PressEnter();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Rows(), (Strings{"Renamed=Port=COM2;Parity=0;Timeout=500"}));
}

TEST_F(RecordDialogTest, SettingsThatDoNotParseOpenWithTheDefaultsUnderTheRecordsName) {
    // The text has no "Port=" field, so parsing fails as a whole and every setting falls back to
    // its default. Only the name survives, since it identifies the row and does not come from the
    // settings.
    AddRow("Odd one", "garbage");
    auto dialog = Existing("Odd one");
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_EQ(host_.Text(kName), "Odd one");
    EXPECT_EQ(host_.Text(kPort), "COM1");
    EXPECT_EQ(host_.Text(kInterval), "1000");
    EXPECT_TRUE(host_.Boxes().empty());
}

TEST_F(RecordDialogTest, CancelWritesNothingAndGivesFive) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kName, "Line 1");
    host_.Cancel();
    EXPECT_EQ(host_.EndCode(), ui::IDCANCEL);
    EXPECT_EQ(dialog->Result(), kDialogCancelled);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RecordDialogTest, ARecordThatCannotBeSelectedEndsWithThreeAndWritesNoOtherRow) {
    AddRow("Other", "Port=COM4;Parity=1;Timeout=100");  // left selected in the shared wrapper
    auto dialog = Existing("Gone");
    // Selecting "Gone" fails while the dialog is being opened, so it ends before anyone can use
    // it. A later click has no dialog to go to and throws ScriptError.
    EXPECT_FALSE(host_.Open(*dialog));
    EXPECT_EQ(dialog->Result(), kDialogUnreadable);
    EXPECT_FALSE(host_.IsOpen());
    EXPECT_THROW(host_.ClickOk(), ui::ScriptError);
    EXPECT_TRUE(host_.Boxes().empty());
    EXPECT_EQ(Rows(), (Strings{"Other=Port=COM4;Parity=1;Timeout=100"}));
}

TEST_F(RecordDialogTest, AFailingWriteOfANewRecordLeavesNoRowAndUnlocksBeforeTheMessage) {
    auto dialog = New();
    dialog->failWrites = true;
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kName, "Line 1");
    Strings rowsWhileUp;
    // The callback runs while the message is up, so it sees the state the user's reading time
    // would freeze. The created row must be gone and the lock released by then, not after the box
    // is closed.
    host_.WhileBoxIsUp([&](const ui::ScriptedHost::Box&) {
        rowsWhileUp = Rows();
        // Another writer gets the database while the message is up.
        moxl::testing::FileProbe other(path_);
        // BEGIN IMMEDIATE asks for SQLite's write lock at once. It can only succeed if the
        // dialog's own transaction has already ended.
        other.Execute("BEGIN IMMEDIATE; COMMIT;");
    });
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, "The database could not write the row.");
    EXPECT_EQ(host_.Boxes()[0].type, ui::MB_ICONEXCLAMATION);
    EXPECT_TRUE(rowsWhileUp.empty());
    EXPECT_TRUE(Rows().empty());

    // Corrected, OK creates the record again.
    dialog->failWrites = false;
    host_.ClickOk();
    EXPECT_EQ(dialog->Result(), kDialogOk);
    EXPECT_EQ(Rows(), (Strings{"Line 1=Port=COM1;Parity=0;Timeout=1000"}));
}

TEST_F(RecordDialogTest, AFailingWriteOfAnExistingRecordKeepsTheRenameAndRollsTheFieldsBack) {
    AddRow("Old", "Port=COM2;Parity=2;Timeout=500");
    auto dialog = Existing("Old");
    dialog->failWrites = true;
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kName, "New");
    host_.Type(kInterval, "9");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    // The failure is thrown after the new settings, with Timeout=9, were handed to the wrapper, so
    // the old 500 shows a real rollback. The rename to "New" is a step of its own and stays.
    EXPECT_EQ(Rows(), (Strings{"New=Port=COM2;Parity=2;Timeout=500"}));
}

TEST_F(RecordDialogTest, ANameAnotherRowHasIsReportedAndNothingIsWritten) {
    AddRow("Line 1", "Port=COM5;Parity=0;Timeout=1");
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.Type(kName, "Line 1");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].type, ui::MB_ICONEXCLAMATION);
    // DeleteCreatedRecord deletes by name, so calling it after a refused creation would remove the
    // row that was there first. That row being unchanged shows that the cleanup is confined to
    // rows the dialog created.
    EXPECT_EQ(Rows(), (Strings{"Line 1=Port=COM5;Parity=0;Timeout=1"}));
}

TEST_F(RecordDialogTest, ARefusedValueShowsTheMessageAndWritesNothing) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    // The interval is exchanged as an integer, so this text is refused before any record is
    // created. The focus returns to the offending edit.
    host_.Type(kInterval, "soon");
    host_.ClickOk();
    EXPECT_TRUE(host_.IsOpen());
    ASSERT_EQ(host_.Boxes().size(), 1u);
    EXPECT_EQ(host_.Boxes()[0].text, ui::NumberExpectedText(true));
    EXPECT_EQ(host_.FocusId(), kInterval);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RecordDialogTest, HelpOpensThePopupOfTheControlsTopic) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    host_.F1(kName);
    host_.HelpClick(kEven);  // a radio button asks for its group's first
    host_.HelpClick(ui::IDOK);
    // Three requests give two help calls, as the OK button opens none. The name edit passes its
    // own id, while kEven is turned into kNone by HelpTopic.
    ASSERT_EQ(host_.Helps().size(), 2u);
    EXPECT_EQ(host_.Helps()[0].file, "sample.hlp");
    EXPECT_EQ(host_.Helps()[0].command, ui::HELP_CONTEXTPOPUP);
    EXPECT_EQ(host_.Helps()[0].data, static_cast<DWORD>(kName));
    EXPECT_EQ(host_.Helps()[1].data, static_cast<DWORD>(kNone));
}

TEST_F(RecordDialogTest, ToolTipsAreActiveWithTheLibrarysTextsAndSeeEveryMessage) {
    auto dialog = New();
    ASSERT_TRUE(host_.Open(*dialog));
    EXPECT_TRUE(host_.ToolTipsActive());
    EXPECT_EQ(host_.ToolTip(kName), "name of this resource");
    EXPECT_EQ(host_.ToolTip(kInterval), "read interval");
    // The odd-parity button is not listed in Tools(); of the group only kNone has a text.
    EXPECT_EQ(host_.ToolTip(kOdd), "");
    const std::size_t before = host_.Relayed();
    host_.Type(kName, "ab");  // a click, a select-all and two keys
    EXPECT_EQ(host_.Relayed() - before, 4u);
}

}  // namespace
}  // namespace qy::cfg::testing
