// Help contexts from the template, the help requests F1 and the caption's help button make, the services
// that record them, and the tooltip control's tools.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/dispatch_driver.h"
#include "platform/ui/scripted_host.h"
#include "platform/ui/ui_services.h"
#include "sample_dialog.h"

namespace qy::ui::testing {
namespace {

TEST(HelpContext, DataControlsCarryTheirNumberLabelsAndButtonsZero) {
    const DialogTemplate t = SampleTemplate();
    // In hex the sum is 0x80000000 + 0x008C0000 + 0x044C = 0x808C044C, with template 140 in the
    // high word and control 1100 in the low word.
    EXPECT_EQ(HelpContext(140, 1100), 0x80000000u + 140u * 65536u + 1100u);
    struct Case {
        int id;
        DWORD context;
    };
    // The second column is 0 for the label, for the group box 1199 and for the two standard
    // buttons, so a help request on them carries no context.
    const Case cases[] = {{kName, HelpContext(150, kName)},     {kList, HelpContext(150, kList)},
                          {kCheck, HelpContext(150, kCheck)},   {kRadioB, HelpContext(150, kRadioB)},
                          {kSpin, HelpContext(150, kSpin)},     {kLabel, 0},
                          {1199, 0},                            {IDOK, 0},
                          {IDCANCEL, 0}};
    Dialog dialog(t);
    for (const Case& c : cases) {
        EXPECT_EQ(dialog.Item(c.id).HelpContext(), c.context) << c.id;
    }
    EXPECT_EQ(t.exStyle & WS_EX_CONTEXTHELP, WS_EX_CONTEXTHELP);
}

// Records the help requests as they reach the dialog.
struct HelpDialog : SampleDialog {
    // The override returns TRUE without calling the base, so each request ends in this vector.
    BOOL OnHelpInfo(const HelpInfo& info) override {
        requests.push_back(info);
        return TRUE;
    }
    std::vector<HelpInfo> requests;
};

TEST(Help, F1AsksForTheFocusedControlAndTheHelpButtonForTheClickedOne) {
    ScriptedHost host;
    HelpDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    // The focus starts on kName, so F1(kList) has to move it to the list before the key is sent,
    // and the later focus check relies on that move.
    host.F1(kList);
    host.HelpClick(kRadioC);
    host.HelpClick(kLabel);
    // This is an ASSERT because the lines below index into the vector.
    ASSERT_EQ(dialog.requests.size(), 3u);
    EXPECT_EQ(dialog.requests[0].ctrlId, kList);
    EXPECT_EQ(dialog.requests[0].contextId, HelpContext(150, kList));
    EXPECT_EQ(dialog.requests[1].contextId, HelpContext(150, kRadioC));
    EXPECT_EQ(host.FocusId(), kList);  // the help button moves no focus
    EXPECT_EQ(dialog.requests[2].contextId, 0u);
}

TEST(Help, TheDefaultHandlingAsksNothingOfTheHelpFile) {
    ScriptedHost host;
    SampleDialog dialog;
    ASSERT_TRUE(host.Open(dialog));
    host.F1(kName);
    EXPECT_TRUE(host.Helps().empty());
}

TEST(ToolTips, ToolsNeedACreatedControlAndShowTheirTexts) {
    ScriptedHost host;
    SampleDialog dialog;
    ToolTipCtrl tips;
    // Without an owner AddTool returns FALSE and stores nothing, so the text "early" is lost and
    // the tool has to be added again after Create.
    EXPECT_FALSE(tips.AddTool(kName, "early"));
    tips.Create(dialog);
    tips.Activate(TRUE);
    EXPECT_TRUE(tips.AddTool(kName, "the name"));
    // The tooltip is attached to the dialog object, not to an open window, so tools added before
    // Open are there once the host shows the dialog.
    ASSERT_TRUE(host.Open(dialog));
    EXPECT_TRUE(host.ToolTipsActive());
    EXPECT_EQ(host.ToolTip(kName), "the name");
    EXPECT_EQ(host.ToolTip(kNumber), "");
}

TEST(Services, MessageBoxesCarryTheProgramsCaptionAndQueuedAnswers) {
    ScriptedHost host;
    SampleDialog dialog;
    const StringTable strings{{503, "Failed to access device information."}};
    Dialog withStrings(SampleTemplate(), &strings);
    // The title sits in a process-wide slot, so it outlasts this host and this test.
    SetAppTitle("qy-test");
    // One answer is queued for two boxes: the first takes IDNO, and the second finds the queue
    // empty and gets IDOK.
    host.QueueAnswer(IDNO);
    EXPECT_EQ(withStrings.MessageBox(503, MB_ICONWARNING), IDNO);
    // The table has no entry 504, so the box still appears, but with an empty text.
    EXPECT_EQ(withStrings.MessageBox(504), IDOK);
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].text, "Failed to access device information.");
    EXPECT_EQ(host.Boxes()[0].caption, "qy-test");
    EXPECT_EQ(host.Boxes()[0].type, MB_ICONWARNING);
    EXPECT_EQ(host.Boxes()[1].text, "");
}

TEST(Services, ReportErrorShowsTheDatabasesOwnWords) {
    ScriptedHost host;
    // ErrorText prefers the description of a DispatchException, while the plain runtime_error
    // below has none and shows its what().
    ReportError(DispatchException(static_cast<SCODE>(0x8004025Du), 0, "The name is taken.", "QYMOXL"),
                MB_ICONEXCLAMATION);
    ReportError(std::runtime_error("plain"));
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].text, "The name is taken.");
    EXPECT_EQ(host.Boxes()[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(host.Boxes()[1].text, "plain");
}

TEST(Services, AHostRestoresThePreviousServicesWhenItGoes) {
    UiServices* before = &Services();
    {
        ScriptedHost outer;
        {
            ScriptedHost inner;
            EXPECT_EQ(&Services(), &inner);
        }
        EXPECT_EQ(&Services(), &outer);
    }
    EXPECT_EQ(&Services(), before);
}

TEST(Services, WithoutAHostAModalRunIsCancelled) {
    SampleDialog dialog;
    // Services() falls back to the headless implementation, which creates the dialog and delivers
    // one Escape, hence IDCANCEL.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Services().WinHelp(nullptr, "x.hlp", HELP_CONTEXTPOPUP, 1), FALSE);
}

}  // namespace
}  // namespace qy::ui::testing
