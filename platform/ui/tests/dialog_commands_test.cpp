// A dialog run from a command line: the options taken out of the arguments, and the runs they make through
// the scripted host (accepted, refused by the dialog, naming a control the dialog lacks).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_commands.h"
#include "sample_dialog.h"

namespace qy::ui::testing {
namespace {

using Strings = std::vector<std::string>;

// Both "--set X" and "--set=X" are taken. The value is split at its first '=', so "1101=4=2" names
// control 1101 and gives it "4=2". What is not a dialog option stays in the arguments in its old
// order.
TEST(DialogCommands, AreTakenOutOfTheArgumentsInOrder) {
    Strings args{"resource", "--set", "Name=Line 1", "--set=1101=4=2", "--cancel", "COM1"};
    const DialogCommands commands = TakeDialogCommands(args);
    EXPECT_EQ(args, (Strings{"resource", "COM1"}));
    ASSERT_EQ(commands.values.size(), 2u);
    EXPECT_EQ(commands.values[0], (std::pair<std::string, std::string>{"Name", "Line 1"}));
    EXPECT_EQ(commands.values[1], (std::pair<std::string, std::string>{"1101", "4=2"}));
    EXPECT_EQ(commands.finish, DialogCommands::Finish::Cancel);
    EXPECT_TRUE(commands.given);

    Strings none{"list"};
    EXPECT_FALSE(TakeDialogCommands(none).given);
}

// In order: a value without '=', an empty name, an option with nothing after it, and two finishes
// that contradict each other.
TEST(DialogCommands, RefuseWhatCannotBeMeant) {
    const Strings bad[] = {{"--set", "no value"}, {"--set", "=1"}, {"--set"}, {"--ok", "--cancel"}};
    // Copied for each pass, since TakeDialogCommands changes the list it is given.
    for (Strings args : bad) {
        EXPECT_THROW(TakeDialogCommands(args), ScriptError) << args[0];
    }
}

class DialogRun : public ::testing::Test {
protected:
    // DoModal reaches the host through the UI services, and the host runs the script set here. The
    // arguments come by value because the options are taken out of them.
    int Run(Strings args) {
        host_.SetScript(ScriptOf(TakeDialogCommands(args)));
        return dialog_.DoModal();
    }
    ScriptedHost host_;
    SampleDialog dialog_;
};

// "Odd" is a radio button's own text, so its value is 1; "enabled" finds the check box labelled
// "Enabled" because letter case is ignored.
TEST_F(DialogRun, SetsTheValuesAndPressesOk) {
    EXPECT_EQ(Run({"--set", "Name=ab", "--set", "1101=12", "--set", "Odd=1", "--set", "enabled=1", "--ok"}), IDOK);
    EXPECT_EQ(dialog_.name, "ab");
    EXPECT_EQ(dialog_.number, 12);
    EXPECT_EQ(dialog_.parity, 1);
    EXPECT_EQ(dialog_.check, 1);
    EXPECT_FALSE(host_.LeftOpen());
    EXPECT_EQ(host_.Failure(), "");
}

// No finish is given, yet OK is pressed: the box comes from the dialog refusing "abc". The dialog
// stays open after that, so the host cancels it and DoModal returns IDCANCEL.
TEST_F(DialogRun, AValueTheDialogRefusesLeavesItOpenAndIsCancelled) {
    EXPECT_EQ(Run({"--set", "Number=abc"}), IDCANCEL);
    EXPECT_TRUE(host_.LeftOpen());
    EXPECT_EQ(DescribeBoxes(host_.Boxes()), AppTitle() + ": " + NumberExpectedText(true) + "\n");
}

// The script's ScriptError ends in Failure instead of passing through DoModal, and the host then
// cancels the dialog. The sentence must name the label that was not found.
TEST_F(DialogRun, AControlTheDialogLacksFailsTheRunWithoutThrowing) {
    EXPECT_EQ(Run({"--set", "Baud=9600", "--ok"}), IDCANCEL);
    EXPECT_TRUE(host_.LeftOpen());
    EXPECT_NE(host_.Failure().find("Baud"), std::string::npos) << host_.Failure();
}

// Every value is either held by its control exactly as given, or the run fails naming the control and why;
// the dialog is then cancelled and its fields keep what they had.
TEST_F(DialogRun, AValueTheControlDoesNotHoldExactlyFailsTheRunNamingTheControl) {
    struct Case {
        Strings args;
        std::string says;
    };
    // The digits-only edit drops the dot of "1.5" and would hold 15, a different value, so the run
    // fails. "1103=fixed" is refused although the control already shows that text, because it is
    // read-only. "Odd=0" fails since a radio button is left by choosing another one.
    const Case cases[] = {
        {{"--set", "Digits=1.5"}, "\"Digits\" (control 1102) takes the digits 0-9 only, so \"1.5\" would be stored as "
                                  "\"15\""},
        {{"--set", "Digits=-3"}, "\"Digits\" (control 1102) takes the digits 0-9 only"},
        {{"--set", "Name=abcdefghi"}, "\"Name\" (control 1100) takes at most 8 characters, not 9"},
        {{"--set", "1103=changed"}, "control 1103 is read-only"},
        {{"--set", "1103=fixed"}, "control 1103 is read-only"},
        {{"--set", "1104=Delta"}, "has no entry \"Delta\""},
        {{"--set", "Enabled=maybe"}, "is a check box: give 1 or 0"},
        {{"--set", "Odd=0"}, "\"Odd\" (control 1108) is a radio button"},
        {{"--set", "Parity=Mark"}, "\"Parity\" has no choice \"Mark\"; its choices are \"None\", \"Odd\", \"Even\""},
    };
    // Each pass has a host of its own, which takes over as the UI services from the fixture's host
    // and gives them back when the pass ends.
    for (const Case& c : cases) {
        ScriptedHost host;
        SampleDialog dialog;
        Strings args = c.args;
        host.SetScript(ScriptOf(TakeDialogCommands(args)));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.args[1];
        EXPECT_TRUE(host.LeftOpen()) << c.args[1];
        EXPECT_NE(host.Failure().find(c.says), std::string::npos) << c.args[1] << ": " << host.Failure();
        // The script stops at the failed value, so OK is not reached and the fields below keep
        // their starting values.
        EXPECT_EQ(dialog.oks, 0) << c.args[1] << ": OK was pressed";
        EXPECT_EQ(dialog.name, "first");
        EXPECT_EQ(dialog.parity, 0);
    }
}

// A group label as the name picks the button whose text is the value, and the field gets that
// button's place in the group: "even" is 2 after None and Odd, and "7" is 0. Control 1105 is a
// list, where "com10" picks COM10.
TEST_F(DialogRun, RadioButtonsAreChosenByTheirGroupsLabelAndTheChoicesText) {
    EXPECT_EQ(Run({"--set", "parity=even", "--set", "Bits=7", "--set", "1105=com10", "--ok"}), IDOK);
    EXPECT_EQ(dialog_.parity, 2);
    EXPECT_EQ(dialog_.bits, 0);
    EXPECT_EQ(host_.Text(kSorted), "COM10");
    EXPECT_EQ(host_.Failure(), "");
}

// Labels are matched without regard to blanks, case and a trailing colon.
TEST_F(DialogRun, LabelsMatchWithoutRegardToBlanks) {
    // "number :=12" is split at the '=', leaving the name "number :", whose blank and colon are
    // then ignored.
    EXPECT_EQ(Run({"--set", "N a m e=ab", "--set", "number :=12", "--ok"}), IDOK);
    EXPECT_EQ(dialog_.name, "ab");
    EXPECT_EQ(dialog_.number, 12);
}

// A dialog that disables a control when another is set: the value given to the first would not be read.
class DisablingDialog : public SampleDialog {
public:
    // Checking the box disables the name, and choosing the third radio button overwrites the
    // number with 0. Both spoil a value that was held when it was given.
    DisablingDialog() {
        OnCommand(kCheck, BN_CLICKED, [this] { Item(kName).EnableWindow(ButtonAt(kCheck).GetCheck() != BST_CHECKED); });
        OnCommand(kRadioC, BN_CLICKED, [this] { Item(kNumber).SetWindowText("0"); });
    }
};

// Each value here passes its check at the moment it is set, so the failure has to come from a
// second check after the last value and before OK. In the second case 12 is held until Parity=Even
// turns it into 0.
TEST(DialogCommandsHeld, AValueALaterOneChangedOrDisabledFailsTheRunBeforeOk) {
    const std::pair<Strings, std::string> cases[] = {
        {{"--set", "Name=ab", "--set", "Enabled=1"}, "\"Name\" (control 1100) was disabled"},
        {{"--set", "Number=12", "--set", "Parity=Even"}, "\"Number\" (control 1101) holds \"0\", not \"12\""},
    };
    for (const auto& [given, says] : cases) {
        ScriptedHost host;
        DisablingDialog dialog;
        Strings args = given;
        host.SetScript(ScriptOf(TakeDialogCommands(args)));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << says;
        EXPECT_NE(host.Failure().find(says), std::string::npos) << host.Failure();
        EXPECT_EQ(dialog.oks, 0) << says;
    }
}

// The failure sentence carries the listing of DescribeControls. Fields are separated by tabs; a
// control without a label shows an empty pair of quotes, a list adds its entries after the current
// one, and a radio button adds its group's label.
TEST_F(DialogRun, AnUnknownLabelListsTheControlsWithTheirKindsValuesAndChoices) {
    EXPECT_EQ(Run({"--set", "Baud=9600"}), IDCANCEL);
    const std::string& listing = host_.Failure();
    for (const char* line : {"1100\t\"Name:\"\tedit, at most 8 characters\t\"first\"\n",
                             "1102\t\"Digits:\"\tedit, digits only\t\"\"\n", "1103\t\"\"\tedit, read-only\t\"fixed\"\n",
                             "1104\t\"\"\tlist\t\"alpha\"\tBeta | alpha | Gamma\n", "1106\t\"Enabled\"\tcheck box\t0\n",
                             "1107\t\"None\"\tradio button\tchosen\tchoice of \"Parity\"\n",
                             "1111\t\"8\"\tradio button\tchosen\tchoice of \"Bits\"\n"}) {
        // Each line is searched for on its own, so the order of the controls and the wording
        // around the listing are left open.
        EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
    }
}

}  // namespace
}  // namespace qy::ui::testing
