#pragma once
// The scripted host: a person's actions on a dialog, one call each, for tests and non-interactive runs. It
// installs itself as the process's UI services while it lives (restoring the ones before), so the dialog's
// message boxes and help requests are recorded here instead of shown; message boxes answer IDOK (or the
// next queued answer).
//
// An action a person could not take (no such control, a disabled or hidden one, a closed dialog, an entry
// the list does not have) throws ScriptError. Every action counts against the cap given at construction:
// a script that runs past it throws ScriptError, and one action that sets its dialog's handlers looping
// throws DialogLoopError, so a dialog that loops fails instead of hanging.
//
// As the modal run (Dialog::DoModal), the host initialises the dialog, runs the script set with SetScript
// and, when the script left the dialog open (the dialog refused the values) or failed (Failure keeps its
// sentence; nothing is thrown through the caller of DoModal), cancels it as a person would and remembers
// that it did (LeftOpen). One thread.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/ui_services.h"

namespace qy::ui {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedHost final : public UiServices {
public:
    struct Box {
        std::string text;
        std::string caption;
        UINT type = 0;
    };
    struct HelpRequest {
        std::string file;
        UINT command = 0;
        DWORD data = 0;
    };
    using Script = std::function<void(ScriptedHost&)>;

    explicit ScriptedHost(std::size_t actionCap = 10000);
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // Initialises the dialog (OnInitDialog) and acts on it from now on. False when it ended there.
    bool Open(Dialog& dialog);
    void SetScript(Script script) { script_ = std::move(script); }
    // Answers for the next message boxes, in order (IDOK once they run out).
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    // Called while each message box is up (as a person would look round before closing it).
    void WhileBoxIsUp(std::function<void(const Box&)> look) { look_ = std::move(look); }

    // Actions. Type selects the edit's text (as a click and a select-all) and types one keystroke at a time;
    // Paste replaces the text with one change; '\b' types a backspace.
    void Type(int id, std::string_view text);
    void Paste(int id, std::string_view text);
    // Picks the entry equal to text (letter case aside) or the entry at index.
    void Select(int id, std::string_view text);
    void SelectIndex(int id, int index);
    void Click(int id);
    void SpinUp(int id);
    void SpinDown(int id);
    void Focus(int id);
    // F1 with the focus on the control; HelpClick: the caption's help button, then a click on the control.
    void F1(int id);
    void HelpClick(int id);
    void ClickOk() { Click(IDOK); }
    void PressEnter() { Key(VK_RETURN); }
    void Cancel() { Click(IDCANCEL); }
    void PressEscape() { Key(VK_ESCAPE); }
    void Key(WPARAM virtualKey);
    // A value as a person gives it, by the control's kind: an edit's text (typed), a list entry, a check
    // box's 1/0 (yes/no, true/false, on/off), a radio button's 1 (nothing, or its own text), a spin's position. The
    // control must then hold exactly that value (CheckHolds): a read-only edit, or one that filters, cuts
    // or changes what is typed, refuses it with ScriptError naming the control and why.
    void SetValue(int id, std::string_view value);
    // SetValue on the control a name stands for (ControlNamed), or, when the name is a group box's label,
    // on the radio button of that group whose text is the value. Returns the control set.
    int SetNamed(std::string_view name, std::string_view value);
    // ScriptError (naming the control and why) unless the control still holds the value SetValue gave it
    // and is visible and enabled, so that its dialog reads it on OK.
    void CheckHolds(int id, std::string_view value) const;
    // The control a name stands for: its number, or the text of its label (the label just before it, or a
    // button's own text), letter case, '&', blanks and a trailing ':' aside. ScriptError when none, with
    // DescribeControls.
    int ControlNamed(std::string_view name) const;
    // One line per control a value can be given to: its number, label, kind (and read-only, digits only, a
    // length limit, disabled, hidden), current value and choices (a list's entries, a radio button's group),
    // separated by tabs.
    std::string DescribeControls() const;
    // "\"Label\" (control N)", or "control N" when it has no label.
    std::string NameOf(int id) const;

    // Readers.
    Dialog& Current() const;
    bool IsOpen() const { return dialog_ != nullptr && !dialog_->IsEnded(); }
    int EndCode() const { return Current().EndCode(); }
    bool LeftOpen() const { return leftOpen_; }
    // Why the script of the last modal run failed; empty when it did not.
    const std::string& Failure() const { return failure_; }
    std::string Text(int id) const { return Current().Item(id).GetWindowText(); }
    bool Checked(int id) const { return Current().ButtonAt(id).GetCheck() == BST_CHECKED; }
    int Selection(int id) const { return Current().Combo(id).GetCurSel(); }
    std::vector<std::string> Entries(int id) const;
    bool Enabled(int id) const { return Current().Item(id).IsWindowEnabled(); }
    bool Visible(int id) const { return Current().Item(id).IsWindowVisible(); }
    int FocusId() const { return Current().GetFocus(); }
    int SpinPos(int id) const { return Current().SpinAt(id).GetPos(); }
    std::string ToolTip(int id) const;
    bool ToolTipsActive() const;
    std::size_t Relayed() const;

    // Recorders.
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<HelpRequest>& Helps() const { return helps_; }
    std::size_t Actions() const { return actions_; }

    // UiServices.
    int MessageBox(const Dialog* owner, const std::string& text, const std::string& caption, UINT type) override;
    BOOL WinHelp(const Dialog* owner, const std::string& file, UINT command, DWORD data) override;
    int RunModal(Dialog& dialog) override;

private:
    Control& Usable(int id) const;
    void Send(Message message);
    // A click on the edit and a select-all, as a person does before typing over a value.
    void ClickToType(int id);
    // Empty when the control holds the value; else why not.
    std::string WhyNotHeld(int id, std::string_view value) const;

    std::size_t cap_;
    std::size_t actions_ = 0;
    Dialog* dialog_ = nullptr;
    Script script_;
    std::vector<int> answers_;
    std::function<void(const Box&)> look_;
    std::vector<Box> boxes_;
    std::vector<HelpRequest> helps_;
    bool leftOpen_ = false;
    std::string failure_;
    UiServices* previous_;
};

}  // namespace qy::ui
