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

TEST(DialogCommands, RefuseWhatCannotBeMeant) {
    const Strings bad[] = {{"--set", "no value"}, {"--set", "=1"}, {"--set"}, {"--ok", "--cancel"}};
    for (Strings args : bad) {
        EXPECT_THROW(TakeDialogCommands(args), ScriptError) << args[0];
    }
}

class DialogRun : public ::testing::Test {
protected:
    int Run(Strings args) {
        host_.SetScript(ScriptOf(TakeDialogCommands(args)));
        return dialog_.DoModal();
    }
    ScriptedHost host_;
    SampleDialog dialog_;
};

TEST_F(DialogRun, SetsTheValuesAndPressesOk) {
    EXPECT_EQ(Run({"--set", "Name=ab", "--set", "1101=12", "--set", "Odd=1", "--set", "enabled=1", "--ok"}), IDOK);
    EXPECT_EQ(dialog_.name, "ab");
    EXPECT_EQ(dialog_.number, 12);
    EXPECT_EQ(dialog_.parity, 1);
    EXPECT_EQ(dialog_.check, 1);
    EXPECT_FALSE(host_.LeftOpen());
    EXPECT_EQ(host_.Failure(), "");
}

TEST_F(DialogRun, AValueTheDialogRefusesLeavesItOpenAndIsCancelled) {
    EXPECT_EQ(Run({"--set", "Number=abc"}), IDCANCEL);
    EXPECT_TRUE(host_.LeftOpen());
    EXPECT_EQ(DescribeBoxes(host_.Boxes()), AppTitle() + ": " + NumberExpectedText(true) + "\n");
}

TEST_F(DialogRun, AControlTheDialogLacksFailsTheRunWithoutThrowing) {
    EXPECT_EQ(Run({"--set", "Baud=9600", "--ok"}), IDCANCEL);
    EXPECT_TRUE(host_.LeftOpen());
    EXPECT_NE(host_.Failure().find("Baud"), std::string::npos) << host_.Failure();
}

}  // namespace
}  // namespace qy::ui::testing
