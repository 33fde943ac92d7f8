// The drop list's functions, case by case, on a list built from code.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/scripted_host.h"
#include "sample_dialog.h"

namespace qy::ui::testing {
namespace {

using Strings = std::vector<std::string>;

// Reads the entries back through GetCount and GetLBText, so comparing the result checks both their
// order and their letter case.
Strings EntriesOf(const ComboBox& combo) {
    Strings entries;
    for (int i = 0; i < combo.GetCount(); ++i) {
        entries.push_back(combo.GetLBText(i));
    }
    return entries;
}

class ComboTest : public ::testing::Test {
protected:
    // A dialog that ended in OnInitDialog makes Open return false, and the fatal assertion then
    // skips the test body.
    void SetUp() override { ASSERT_TRUE(host_.Open(dialog_)); }
    ComboBox& Plain() { return dialog_.Combo(kList); }
    ComboBox& Sorted() { return dialog_.Combo(kSorted); }

    // Declared before the dialog, so the host is installed as the UI services first and is
    // destroyed last.
    ScriptedHost host_;
    SampleDialog dialog_;
};

// AddString returns the index where the entry landed. The order is by character, not by number:
// "Com15" is stored as COM15 at 3, after COM10 and before COM2.
TEST_F(ComboTest, SortedUpperCaseListsSortWithoutRegardToCase) {
    EXPECT_EQ(EntriesOf(Sorted()), (Strings{"COM1", "COM10", "COM2"}));
    EXPECT_EQ(Sorted().AddString("com0"), 0);
    EXPECT_EQ(Sorted().AddString("Com15"), 3);
    EXPECT_EQ(EntriesOf(Sorted()), (Strings{"COM0", "COM1", "COM10", "COM15", "COM2"}));
    // An unsorted list keeps the order it was given, and its letter case.
    EXPECT_EQ(Plain().AddString("delta"), 3);
    EXPECT_EQ(EntriesOf(Plain()), (Strings{"Beta", "alpha", "Gamma", "delta"}));
}

// COM0 goes in at index 0, so the selection has to move from 1 to 2 to stay on COM10.
TEST_F(ComboTest, AddingBeforeTheSelectionKeepsTheSelectedEntry) {
    Sorted().SetCurSel(1);  // COM10
    Sorted().AddString("COM0");
    EXPECT_EQ(Sorted().GetCurSel(), 2);
    EXPECT_EQ(Sorted().GetWindowText(), "COM10");
}

// The search starts at the entry following the given index, wraps at the end and looks at the
// start index last; -1 starts at entry 0. With start 0, "beta" is compared with entries 1 and 2
// before it matches entry 0.
TEST_F(ComboTest, FindFunctions) {
    struct Case {
        const char* name;
        bool exact;
        int after;
        const char* text;
        int expected;
    };
    // Entries: Beta, alpha, Gamma.
    const Case cases[] = {
        {"prefix, case aside", false, -1, "GA", 2},
        {"prefix of the whole entry", false, -1, "beta", 0},
        {"empty prefix finds the first", false, -1, "", 0},
        {"search starts after the index", false, 0, "", 1},
        {"search wraps round", false, 2, "b", 0},
        {"the start itself is found last", false, 0, "beta", 0},
        {"no entry begins so", false, -1, "Delta", CB_ERR},
        {"exact, case aside", true, -1, "ALPHA", 1},
        {"exact refuses a prefix", true, -1, "alp", CB_ERR},
        {"an index past the end starts from the top", false, 99, "gamma", 2},
    };
    for (const Case& c : cases) {
        const int found = c.exact ? Plain().FindStringExact(c.after, c.text) : Plain().FindString(c.after, c.text);
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST_F(ComboTest, SelectStringLeavesTheSelectionOnAMiss) {
    EXPECT_EQ(Plain().SelectString(-1, "gam"), 2);
    EXPECT_EQ(Plain().GetWindowText(), "Gamma");
    EXPECT_EQ(Plain().SelectString(-1, "zeta"), CB_ERR);
    EXPECT_EQ(Plain().GetCurSel(), 2);
}

// CB_ERR is also the answer to -1, where clearing the selection is what was asked for. Index 3 is
// one past the last of the three entries, and it clears the selection too rather than keeping
// entry 0.
TEST_F(ComboTest, SetCurSelMinusOneOrPastTheEndClearsTheText) {
    Plain().SetCurSel(0);
    EXPECT_EQ(Plain().SetCurSel(-1), CB_ERR);
    EXPECT_EQ(Plain().GetWindowText(), "");
    Plain().SetCurSel(0);
    EXPECT_EQ(Plain().SetCurSel(3), CB_ERR);
    EXPECT_EQ(Plain().GetCurSel(), CB_ERR);
    EXPECT_EQ(Plain().GetWindowText(), "");
}

// On a bad index the two-argument form empties the caller's string, so old text cannot pass for an
// entry. On success it returns the length, 5 for "alpha".
TEST_F(ComboTest, GetLBTextOfABadIndexIsAnErrorAndEmpty) {
    std::string text = "left over";
    EXPECT_EQ(Plain().GetLBText(7, text), CB_ERR);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Plain().GetLBText(-1), "");
    EXPECT_EQ(Plain().GetLBText(1, text), 5);
    EXPECT_EQ(text, "alpha");
}

// DeleteString returns the number of entries left. Deleting entry 0 moves the selection from 2 to
// 1, still on Gamma; deleting 1 then removes the selected entry itself, which leaves nothing
// selected.
TEST_F(ComboTest, ResetAndDeleteClearOrMoveTheSelection) {
    Plain().SetCurSel(2);
    EXPECT_EQ(Plain().DeleteString(0), 2);
    EXPECT_EQ(Plain().GetWindowText(), "Gamma");
    EXPECT_EQ(Plain().DeleteString(1), 1);
    EXPECT_EQ(Plain().GetCurSel(), CB_ERR);
    EXPECT_EQ(Plain().DeleteString(5), CB_ERR);
    Plain().SetCurSel(0);
    Plain().ResetContent();
    EXPECT_EQ(Plain().GetCount(), 0);
    EXPECT_EQ(Plain().GetWindowText(), "");
}

// COM5 is looked up again by its text because adding COM0 shifts it from index 3 to 4.
TEST_F(ComboTest, ItemDataTravelsWithItsEntry) {
    const int at = Sorted().AddString("COM5");
    Sorted().SetItemData(at, 55);
    Sorted().AddString("COM0");
    EXPECT_EQ(Sorted().GetItemData(Sorted().FindStringExact(-1, "com5")), 55u);
    EXPECT_EQ(Sorted().SetItemData(42, 1), CB_ERR);
}

// "gam" selects Gamma by prefix, and a text that matches nothing leaves Gamma selected. Reading
// back with no selection empties the field, replacing the unmatched text it held.
TEST_F(ComboTest, ExchangeOfTheTextSelectsByPrefixOrLeavesTheSelection) {
    dialog_.listText = "gam";
    ASSERT_TRUE(dialog_.UpdateData(FALSE));
    EXPECT_EQ(Plain().GetCurSel(), 2);
    dialog_.listText = "nothing like it";
    ASSERT_TRUE(dialog_.UpdateData(FALSE));
    EXPECT_EQ(Plain().GetCurSel(), 2);
    Plain().SetCurSel(-1);
    ASSERT_TRUE(dialog_.UpdateData(TRUE));
    EXPECT_EQ(dialog_.listText, "");
}

}  // namespace
}  // namespace qy::ui::testing
