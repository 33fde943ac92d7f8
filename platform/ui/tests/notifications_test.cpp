// Which notifications each change fires, and in which order: changes by code against a person's actions.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/scripted_host.h"
#include "sample_dialog.h"

namespace qy::ui::testing {
namespace {

using Strings = std::vector<std::string>;

// One row of the table: act performs the change on an open dialog, and expected is the complete
// log it must leave, in order.
struct NotificationCase {
    const char* name;
    std::function<void(SampleDialog&, ScriptedHost&)> act;
    Strings expected;
};

class Notifications : public ::testing::TestWithParam<NotificationCase> {};

TEST_P(Notifications, FireAsTheWindowSystemDoes) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    // Opening fills the fields and sets the focus, which can log notifications of its own, so the
    // log is emptied to leave just what act causes.
    dialog.log.clear();
    GetParam().act(dialog, host);
    // The whole log is compared, so an extra notification or a changed order fails as surely as a
    // missing one.
    EXPECT_EQ(dialog.log, GetParam().expected);
}

// Each case starts with the focus on kName (1100), which holds "first". An action on another
// control by a click, a key or a pick therefore begins with "1100:EN_KILLFOCUS", while changes
// made by code leave the focus alone.
const NotificationCase kNotificationCases[] = {
    {"code setting a new text fires EN_CHANGE", [](SampleDialog& d, ScriptedHost&) { d.Edit(kName).SetWindowText("x"); },
     {"1100:EN_CHANGE"}},
    {"code setting the same text fires nothing",
     [](SampleDialog& d, ScriptedHost&) { d.Edit(kName).SetWindowText("first"); }, {}},
    {"code selecting an entry fires nothing", [](SampleDialog& d, ScriptedHost&) { d.Combo(kList).SetCurSel(2); }, {}},
    {"code checking a box fires nothing", [](SampleDialog& d, ScriptedHost&) { d.ButtonAt(kCheck).SetCheck(1); }, {}},
    {"typing fires EN_CHANGE per keystroke", [](SampleDialog&, ScriptedHost& h) { h.Type(kNumber, "42"); },
     {"1100:EN_KILLFOCUS", "1101:EN_SETFOCUS", "1101:EN_CHANGE", "1101:EN_CHANGE"}},
    {"a refused keystroke fires nothing", [](SampleDialog&, ScriptedHost& h) { h.Type(kDigits, "1a2"); },
     {"1100:EN_KILLFOCUS", "1102:EN_SETFOCUS", "1102:EN_CHANGE", "1102:EN_CHANGE"}},
    {"typing into a read-only edit fires nothing but focus", [](SampleDialog&, ScriptedHost& h) { h.Type(kReadOnly, "zz"); },
     {"1100:EN_KILLFOCUS", "1103:EN_SETFOCUS"}},
    {"a paste fires EN_CHANGE once", [](SampleDialog&, ScriptedHost& h) { h.Paste(kName, "pasted"); },
     {"1100:EN_CHANGE"}},
    {"typing past the limit fires EN_MAXTEXT",
     [](SampleDialog& d, ScriptedHost& h) {
         // Typing replaces the old text, so "a" and "b" fit the limit of 2 and fire EN_CHANGE
         // each. The third letter is refused and fires EN_MAXTEXT instead.
         d.Edit(kName).SetLimitText(2);
         h.Type(kName, "abc");
     },
     {"1100:EN_CHANGE", "1100:EN_CHANGE", "1100:EN_MAXTEXT"}},
    {"a person picking an entry fires CBN_SELCHANGE, also the same one",
     [](SampleDialog&, ScriptedHost& h) {
         h.Select(kList, "Gamma");
         // The entry is found without regard to case. The focus is already on the list, so the
         // second pick adds a CBN_SELCHANGE but no further focus notification.
         h.Select(kList, "gamma");
     },
     {"1100:EN_KILLFOCUS", "1104:CBN_SETFOCUS", "1104:CBN_SELCHANGE", "1104:CBN_SELCHANGE"}},
    {"clicking a check box fires BN_CLICKED", [](SampleDialog&, ScriptedHost& h) { h.Click(kCheck); },
     {"1100:EN_KILLFOCUS", "1106:BN_CLICKED"}},
    {"clicking OK moves the focus first", [](SampleDialog&, ScriptedHost& h) { h.ClickOk(); },
     {"1100:EN_KILLFOCUS", "OnOK"}},
    {"Enter runs OnOK without moving the focus", [](SampleDialog&, ScriptedHost& h) { h.PressEnter(); }, {"OnOK"}},
    {"a spin arrow fires UDN_DELTAPOS, then the buddy changes", [](SampleDialog&, ScriptedHost& h) { h.SpinDown(kSpin); },
     {"1112:UDN_DELTAPOS 0 1", "1113:EN_CHANGE"}},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so everything else
// becomes an underscore. Names must also stay unique after that: two cases that differ only in
// punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Model, Notifications, ::testing::ValuesIn(kNotificationCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // std::isalnum is undefined for negative values, which a plain
                                 // char can hold, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(Handlers, MayChangeOtherControlsWhichFireInTurn) {
    struct Chained : SampleDialog {
        Chained() {
            // Registering a handler again for the same control and code replaces the logging one
            // from SampleDialog, so the log shows "name" and no "1100:EN_CHANGE".
            OnCommand(kName, EN_CHANGE, [this] {
                log.push_back("name");
                Edit(kNumber).SetWindowText(Edit(kName).GetWindowText());
            });
        }
    } dialog;
    ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    dialog.log.clear();
    host.Paste(kName, "5");
    // The second entry comes from the SetWindowText call inside the first handler; kNumber still
    // has its logging handler.
    EXPECT_EQ(dialog.log, (Strings{"name", "1101:EN_CHANGE"}));
    EXPECT_EQ(host.Text(kNumber), "5");
}

TEST(Handlers, ThatLoopFailTheActionInsteadOfHanging) {
    struct Looping : SampleDialog {
        Looping() {
            OnCommand(kName, EN_CHANGE, [this] {
                // The added "+" makes every text differ from the one before. Setting an equal text
                // fires nothing, and the loop would end by itself.
                if (armed) Edit(kName).SetWindowText(Edit(kName).GetWindowText() + "+");
            });
        }
        // Stays false until the dialog is open, because filling the fields also changes kName and
        // would start the loop too early.
        bool armed = false;
    } dialog;
    ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    dialog.armed = true;
    // A low cap makes the loop end after few rounds; the error then comes out of the host call
    // that started it.
    dialog.SetNotificationCap(50);
    EXPECT_THROW(host.Paste(kName, "x"), DialogLoopError);
}

TEST(Handlers, AGuardedHandlerThatChangesItsOwnControlRunsOnce) {
    struct Guarded : SampleDialog {
        Guarded() {
            OnCommand(kNumber, EN_CHANGE, [this] {
                // The guard holds busy until the handler returns. Pasting "5" runs the handler,
                // which sets "[5]"; that fires EN_CHANGE again, and the nested call finds busy
                // taken and leaves before counting or adding brackets.
                ReentryGuard guard(busy);
                if (!guard.Entered()) return;
                ++runs;
                Edit(kNumber).SetWindowText("[" + Edit(kNumber).GetWindowText() + "]");
            });
        }
        bool busy = false;
        int runs = 0;
    } dialog;
    ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    // Filling the number field on opening can already run the handler, so the count starts again
    // here.
    dialog.runs = 0;
    host.Paste(kNumber, "5");
    EXPECT_EQ(dialog.runs, 1);
    EXPECT_EQ(host.Text(kNumber), "[5]");
}

TEST(Handlers, ADerivedEditFiltersKeystrokes) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    // Letters become upper case, blanks are dropped.
    dialog.Edit(kName).SetCharFilter([](char& c) {
        if (c == ' ') return false;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return true;
    });
    dialog.log.clear();
    host.Type(kName, "a b");
    EXPECT_EQ(host.Text(kName), "AB");
    EXPECT_EQ(dialog.log, (Strings{"1100:EN_CHANGE", "1100:EN_CHANGE"}));
}

TEST(Handlers, AKillFocusHandlerThatKeepsTheFocusLosesTheClick) {
    struct Keeping : SampleDialog {
        Keeping() {
            // The handler runs while the focus is leaving kName and calls it back, so the control
            // that was clicked never gets it.
            OnCommand(kName, EN_KILLFOCUS, [this] { GotoDlgCtrl(kName); });
        }
    } dialog;
    ScriptedHost host;
    ASSERT_TRUE(host.Open(dialog));
    // A click moves the focus first and acts afterwards; with the focus back on kName the check
    // box stays as it was.
    host.Click(kCheck);
    EXPECT_FALSE(host.Checked(kCheck));
    EXPECT_EQ(host.FocusId(), kName);
    // Keys go to the control that has the focus, whatever control the sender names.
    EXPECT_THROW(host.Type(kNumber, "9"), ScriptError);
    dialog.Deliver({WM_CHAR, kNumber, '9'});
    EXPECT_EQ(host.Text(kNumber), "7");
    EXPECT_EQ(host.Text(kName), "9");  // the handler that kept the focus selected the text
}

TEST(Spin, ArrowsFollowTheRangeDirection) {
    // Each row gives the range, the start position and the arrow, then the delta the notification
    // must carry and the position afterwards.
    struct Case {
        int lower, upper, start;
        bool up;
        int delta, after;
    };
    const Case cases[] = {
        {100, 0, 50, true, -1, 49},   // the default, reversed range: up asks for -1
        {100, 0, 50, false, 1, 51},   //
        {0, 10, 5, true, 1, 6},       // a set range: up asks for +1
        {0, 10, 10, true, 1, 10},     // stops at the end
        {0, 10, 0, false, -1, 0},     //
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        SampleDialog dialog;
        ASSERT_TRUE(host.Open(dialog));
        dialog.SpinAt(kSpin).SetRange(c.lower, c.upper);
        dialog.SpinAt(kSpin).SetPos(c.start);
        dialog.log.clear();
        c.up ? host.SpinUp(kSpin) : host.SpinDown(kSpin);
        // The first log entry is read next, so an empty log has to stop the test here.
        ASSERT_FALSE(dialog.log.empty());
        // The notification reports the position before the step and the step asked for, even at
        // the end of the range: from 10 in 0..10 the up arrow logs "10 1" and the position stays
        // 10.
        EXPECT_EQ(dialog.log[0], "1112:UDN_DELTAPOS " + std::to_string(c.start) + " " + std::to_string(c.delta))
            << c.lower << ".." << c.upper;
        EXPECT_EQ(host.SpinPos(kSpin), c.after) << c.lower << ".." << c.upper << " from " << c.start;
    }
}

TEST(Spin, AHandlerReturningNonZeroKeepsThePosition) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    dialog.blockSpin = true;
    dialog.SpinAt(kSpin).SetPos(50);
    host.SpinUp(kSpin);
    EXPECT_EQ(host.SpinPos(kSpin), 50);
    // The buddy is still empty, which shows that neither SetPos from code nor the blocked arrow
    // writes to it.
    EXPECT_EQ(host.Text(kSpinText), "");
}

TEST(Radio, AClickChecksOneButtonOfItsGroupOnly) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    host.Click(kRadioC);
    EXPECT_FALSE(host.Checked(kRadioA));
    EXPECT_TRUE(host.Checked(kRadioC));
    EXPECT_TRUE(host.Checked(kRadioY));  // the other group keeps its button
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    // The exchanged value is the index of the checked button within its group: kRadioC is the
    // third of its three, so 2, and kRadioY the second of its two, so 1.
    EXPECT_EQ(dialog.parity, 2);
    EXPECT_EQ(dialog.bits, 1);
}

TEST(Radio, TheExchangeGivesMinusOneWhenNoneIsChecked) {
    ScriptedHost host;
    SampleDialog dialog;
    dialog.parity = -1;
    ASSERT_TRUE(host.Open(dialog));
    for (int id : {kRadioA, kRadioB, kRadioC}) {
        EXPECT_FALSE(host.Checked(id));
    }
    // A value that matches no button is put in first, so the -1 below can only come from the
    // exchange and not from the earlier assignment.
    dialog.parity = 5;
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.parity, -1);
}

TEST(EndDialog, FromOnInitDialogEndsBeforeAnyoneActs) {
    ScriptedHost host;
    SampleDialog dialog;
    // OnInitDialog calls EndDialog(3), so Open returns false and the code is already there; with
    // no dialog open, typing afterwards is a script error.
    dialog.initResult = 3;
    EXPECT_FALSE(host.Open(dialog));
    EXPECT_FALSE(host.IsOpen());
    EXPECT_EQ(host.EndCode(), 3);
    EXPECT_THROW(host.Type(kName, "x"), ScriptError);
    EXPECT_EQ(dialog.oks, 0);
}

TEST(EndDialog, TheModalRunReturnsTheCode) {
    ScriptedHost host;
    SampleDialog dialog;
    // The script plays the person while DoModal runs, so it must be set before the call and must
    // end the dialog itself.
    host.SetScript([](ScriptedHost& h) { h.ClickOk(); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    SampleDialog cancelled;
    host.SetScript([](ScriptedHost& h) { h.PressEscape(); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_FALSE(host.LeftOpen());
}

TEST(Focus, StartsOnTheFirstTabStopAndTabMovesOn) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    EXPECT_EQ(host.FocusId(), kName);
    host.Key(VK_TAB);
    EXPECT_EQ(host.FocusId(), kNumber);
    // Tab follows the order of the template, in which kDigits and kReadOnly come next. One is
    // disabled and the other hidden, so the focus passes both and lands on kList.
    dialog.Edit(kDigits).EnableWindow(false);
    dialog.Edit(kReadOnly).ShowWindow(false);
    host.Key(VK_TAB);
    EXPECT_EQ(host.FocusId(), kList);
}

TEST(Host, RefusesWhatAPersonCouldNotDo) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    dialog.Edit(kNumber).EnableWindow(false);
    dialog.Combo(kList).ShowWindow(false);
    EXPECT_THROW(host.Type(kNumber, "1"), ScriptError);
    EXPECT_THROW(host.Select(kList, "Beta"), ScriptError);
    // The list holds only the ports 1, 2 and 10, so there is no such entry to pick.
    EXPECT_THROW(host.Select(kSorted, "COM3"), ScriptError);
    EXPECT_THROW(host.Click(4242), ScriptError);
    // A check box takes no typed text.
    EXPECT_THROW(host.Type(kCheck, "1"), ScriptError);
    EXPECT_EQ(host.Text(kNumber), "7");
}

TEST(Host, CapsTheActionsOfAScript) {
    // The cap counts keystrokes and not calls: eight characters in a single Type go past five
    // actions.
    ScriptedHost host(5);
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    EXPECT_THROW(host.Type(kName, "abcdefgh"), ScriptError);
}

TEST(Host, NamesControlsByNumberOrLabel) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    EXPECT_EQ(host.ControlNamed("1101"), kNumber);
    // A label names the control that follows it in the template, without regard to case or the
    // trailing colon. Check boxes and radio buttons go by their own caption.
    EXPECT_EQ(host.ControlNamed("number"), kNumber);
    EXPECT_EQ(host.ControlNamed("Name:"), kName);
    EXPECT_EQ(host.ControlNamed("enabled"), kCheck);
    EXPECT_EQ(host.ControlNamed("Odd"), kRadioB);
    EXPECT_THROW(host.ControlNamed("Parity"), ScriptError);  // a group box names no control
    EXPECT_THROW(host.ControlNamed("9999"), ScriptError);
}

TEST(Host, SetsValuesByKind) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    // This range makes 3 a valid position and 99 an invalid one further down.
    dialog.SpinAt(kSpin).SetRange(0, 20);
    host.SetValue(kNumber, "12");
    host.SetValue(kList, "beta");
    host.SetValue(kCheck, "yes");
    // Setting "yes" twice must leave the box checked, so the value is a state to reach and not a
    // click that would toggle it.
    host.SetValue(kCheck, "yes");
    host.SetValue(kRadioB, "");
    host.SetValue(kSpin, "3");
    EXPECT_EQ(host.Text(kNumber), "12");
    EXPECT_EQ(host.Text(kList), "Beta");
    EXPECT_TRUE(host.Checked(kCheck));
    EXPECT_TRUE(host.Checked(kRadioB));
    EXPECT_EQ(host.SpinPos(kSpin), 3);
    // A value set through the host reaches the buddy, unlike a SetPos call from code.
    EXPECT_EQ(host.Text(kSpinText), "3");
    EXPECT_THROW(host.SetValue(kCheck, "maybe"), ScriptError);
    EXPECT_THROW(host.SetValue(kSpin, "99"), ScriptError);
}

}  // namespace
}  // namespace qy::ui::testing
