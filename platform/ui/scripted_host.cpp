/*
 * Plays the person at a dialog: a script names controls and values, and the host turns them into
 * the messages a mouse or keyboard would cause. It is installed as the UI services while it lives,
 * so a modal run lands in RunModal, which opens the dialog, runs the script and closes what is
 * left open. A value goes from SetNamed through SetValue to single actions, which check the
 * control with Usable and deliver through Send; CheckHolds then reads the control back. Failures
 * are thrown as ScriptError, and message boxes and help requests are recorded instead of shown.
 */
#include "platform/ui/scripted_host.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/control_label.h"

namespace qy::ui {
namespace {

// A label as a person names it: letter case, '&', blanks and a trailing ':' aside, so "Advise Rate(msec)"
// names the control labelled "Advise Rate (msec):".
std::string Folded(std::string_view text) {
    std::string folded;
    for (char c : text) {
        if (c != '&' && c != ' ' && c != '\t') {
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    // Blanks are already gone here, so "Rate :" loses its colon too; colons inside the text stay,
    // and "A:B::" becomes "a:b".
    while (!folded.empty() && folded.back() == ':') {
        folded.pop_back();
    }
    return folded;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

// A check box's or radio button's value: 1 for on, 0 for off, -1 for neither.
int OnOff(std::string_view value) {
    const std::string v = Folded(value);
    if (v == "1" || v == "yes" || v == "true" || v == "on") {
        return 1;
    }
    return v == "0" || v == "no" || v == "false" || v == "off" ? 0 : -1;
}

bool IsNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const char* KindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label: return "label";
        case ControlKind::GroupBox: return "group box";
        case ControlKind::Edit: return "edit";
        case ControlKind::DropList: return "list";
        case ControlKind::CheckBox: return "check box";
        case ControlKind::RadioButton: return "radio button";
        case ControlKind::PushButton: return "button";
        case ControlKind::Spin: return "spin";
    }
    return "control";
}

// The group box the radio button at index sits in (the one just before its group), or npos.
std::size_t GroupBoxOf(const Dialog& dialog, std::size_t index) {
    // Walks back to the button that starts the group. With a group box at 4 and radio buttons at 5
    // to 7, of which 5 starts the group, index 7 steps back to 5, stops there and finds the box at
    // 4.
    const auto& controls = dialog.Controls();
    std::size_t i = index;
    while (i > 0 && controls[i]->Kind() == ControlKind::RadioButton && !controls[i]->StartsGroup()) {
        --i;
    }
    return i > 0 && controls[i - 1]->Kind() == ControlKind::GroupBox ? i - 1 : std::string::npos;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// InstallServices hands back the services in force before, and the destructor reinstalls them, so
// nested hosts must be destroyed in the reverse order of their making.
ScriptedHost::ScriptedHost(std::size_t actionCap) : cap_(actionCap), previous_(InstallServices(this)) {}

ScriptedHost::~ScriptedHost() { InstallServices(previous_); }

// The dialog is only pointed to, so it must outlive the calls made on it here. It becomes the
// current one even when Create fails.
bool ScriptedHost::Open(Dialog& dialog) {
    dialog_ = &dialog;
    leftOpen_ = false;
    return dialog.Create();
}

Dialog& ScriptedHost::Current() const {
    if (dialog_ == nullptr) {
        throw ScriptError("no dialog is open");
    }
    return *dialog_;
}

// Refuses what a person could not operate: a closed dialog first, then a missing control, then one
// out of use. A control both hidden and disabled is reported as hidden.
Control& ScriptedHost::Usable(int id) const {
    Dialog& dialog = Current();
    if (dialog.IsEnded()) {
        throw ScriptError("the dialog has closed");
    }
    Control* control = dialog.FindControl(id);
    if (control == nullptr) {
        throw ScriptError("the dialog has no " + NameOf(id));
    }
    if (!control->IsWindowVisible() || !control->IsWindowEnabled()) {
        throw ScriptError(NameOf(id) + " is " + (control->IsWindowVisible() ? "disabled" : "hidden"));
    }
    return *control;
}

void ScriptedHost::Send(Message message) {
    // The count is raised before the test, so a cap of 3 delivers three messages and throws on the
    // fourth without delivering it. Opening another dialog does not reset the count.
    if (++actions_ > cap_) {
        throw ScriptError("the script ran past its cap of " + std::to_string(cap_) + " actions");
    }
    // Tested for each message, because an earlier one of the same action may have ended the
    // dialog, for example in the middle of Type.
    if (Current().IsEnded()) {
        throw ScriptError("the dialog has closed");
    }
    Current().Deliver(message);
}

// Sends one message per character, so the dialog sees the text grow as under real typing.
// ClickToType has selected the old content, which the first character replaces. Typing "42" costs
// four actions: the click, the selection and two characters.
void ScriptedHost::Type(int id, std::string_view text) {
    if (Usable(id).Kind() != ControlKind::Edit) {
        throw ScriptError(NameOf(id) + " is not an edit");
    }
    ClickToType(id);
    // With no character to replace the selection, the delete key has to clear the old text.
    if (text.empty()) {
        Send({WM_KEYDOWN, id, VK_DELETE});
    }
    for (char c : text) {
        // A plain char may be signed: without the step through unsigned char, byte 0xE9 would
        // widen to a huge WPARAM instead of 233.
        Send({WM_CHAR, id, static_cast<WPARAM>(static_cast<unsigned char>(c))});
    }
}

// The whole text travels in one message, so a paste costs three actions whatever its length.
void ScriptedHost::Paste(int id, std::string_view text) {
    if (Usable(id).Kind() != ControlKind::Edit) {
        throw ScriptError(NameOf(id) + " is not an edit");
    }
    ClickToType(id);
    Send({WM_PASTE, id, 0, 0, std::string(text)});
}

// The click may run handlers that move the focus away or end the dialog, so both are checked
// before any text is sent.
void ScriptedHost::ClickToType(int id) {
    Send({WM_LBUTTONDOWN, id});
    if (Current().IsEnded() || Current().GetFocus() != id) {
        throw ScriptError(NameOf(id) + " did not take the focus (a handler kept it elsewhere)");
    }
    Send({EM_SETSEL, id, 0, -1});
}

void ScriptedHost::Select(int id, std::string_view text) {
    Usable(id);
    const int index = Current().Combo(id).FindStringExact(-1, std::string(text));
    if (index == CB_ERR) {
        throw ScriptError("the list of " + NameOf(id) + " has no entry \"" + std::string(text) + "\"");
    }
    SelectIndex(id, index);
}

// The range is tested before the cast, which would turn a negative index into a huge WPARAM.
void ScriptedHost::SelectIndex(int id, int index) {
    Usable(id);
    if (index < 0 || index >= Current().Combo(id).GetCount()) {
        throw ScriptError("the list of " + NameOf(id) + " has no entry " + std::to_string(index));
    }
    Send({WM_PICKENTRY, id, static_cast<WPARAM>(index)});
}

void ScriptedHost::Click(int id) {
    Usable(id);
    Send({WM_LBUTTONDOWN, id});
}

void ScriptedHost::SpinUp(int id) {
    Usable(id);
    Send({WM_SPINARROW, id, 1});
}

void ScriptedHost::SpinDown(int id) {
    Usable(id);
    Send({WM_SPINARROW, id, 0});
}

void ScriptedHost::Focus(int id) {
    if (!Usable(id).CanTakeFocus()) {
        throw ScriptError(NameOf(id) + " cannot take the focus");
    }
    Send({WM_FOCUSTO, id});
}

// The key message names no control, so the focus is moved first to the control whose help is
// wanted.
void ScriptedHost::F1(int id) {
    Focus(id);
    Key(VK_F1);
}

void ScriptedHost::HelpClick(int id) {
    Usable(id);
    Send({WM_HELPCLICK, id});
}

void ScriptedHost::Key(WPARAM virtualKey) { Send({WM_KEYDOWN, 0, virtualKey}); }

// Names a control for error texts and works without a dialog too, giving just the number. Control
// 1203 with the label Coils reads "Coils" (control 1203).
std::string ScriptedHost::NameOf(int id) const {
    const std::string number = "control " + std::to_string(id);
    if (dialog_ == nullptr) {
        return number;
    }
    const std::string label = FieldName(ControlLabelText(*dialog_, id));
    return label.empty() ? number : Quoted(label) + " (" + number + ")";
}

void ScriptedHost::SetValue(int id, std::string_view value) {
    Control& control = Usable(id);
    switch (control.Kind()) {
        case ControlKind::Edit:
            if (Current().Edit(id).IsReadOnly()) {
                throw ScriptError(NameOf(id) + " is read-only");
            }
            Type(id, value);
            break;
        case ControlKind::DropList: Select(id, value); break;
        // An empty value, a word for on, or the button's own text chooses it; other values are
        // refused.
        case ControlKind::RadioButton:
            // A radio button is set by choosing it; it is cleared only by choosing another of its group.
            if (!value.empty() && OnOff(value) != 1 && Folded(value) != Folded(control.GetWindowText())) {
                throw ScriptError(NameOf(id) + " is a radio button: give 1 to choose it, or give its group's label "
                                               "the choice's text");
            }
            Click(id);
            break;
        case ControlKind::CheckBox: {
            const int on = OnOff(value);
            if (on < 0) {
                throw ScriptError(NameOf(id) + " is a check box: give 1 or 0");
            }
            // A click toggles, so it is sent only when the state differs; a box already as wanted
            // costs no action.
            if (Checked(id) != (on == 1)) {
                Click(id);
            }
            break;
        }
        case ControlKind::Spin: {
            if (value.empty() || (!IsNumber(value) && !(value[0] == '-' && IsNumber(value.substr(1))))) {
                throw ScriptError(NameOf(id) + " is a spin: give a number");
            }
            const int wanted = std::atoi(std::string(value).c_str());
            const Spin& spin = Current().SpinAt(id);
            // A range of 0 to 10 allows 11 presses, enough to cross it in steps of one. The bound
            // also ends the loop when a larger step keeps jumping over the wanted value.
            const int steps = std::abs(spin.Upper() - spin.Lower()) + 1;
            for (int n = 0; n < steps && spin.GetPos() != wanted; ++n) {
                const bool upMoves = spin.DeltaOf(true) > 0;
                // The up arrow may lower the position. At 3 with 5 wanted and an up step of -1,
                // the comparison is true == false, so the down arrow is pressed.
                const bool up = (wanted > spin.GetPos()) == upMoves;
                const int before = spin.GetPos();
                Send({WM_SPINARROW, id, up ? 1u : 0u});
                // The position did not move, as at the end of a range, so pressing on is
                // pointless; the test after the loop reports the failure.
                if (spin.GetPos() == before) {
                    break;
                }
            }
            if (spin.GetPos() != wanted) {
                throw ScriptError(NameOf(id) + " cannot reach " + std::string(value));
            }
            break;
        }
        default: throw ScriptError(NameOf(id) + " takes no value");
    }
    CheckHolds(id, value);
}

// Returns an empty text when the control holds the value, else a reason that completes the
// sentence CheckHolds begins with the control's name. The control is looked up anew, since
// handlers run by the action may have hidden or disabled it.
std::string ScriptedHost::WhyNotHeld(int id, std::string_view value) const {
    const Dialog& dialog = Current();
    const Control* control = dialog.FindControl(id);
    if (control == nullptr) {
        return "is gone";
    }
    if (!control->IsWindowVisible() || !control->IsWindowEnabled()) {
        return control->IsWindowVisible() ? "was disabled" : "was hidden";
    }
    switch (control->Kind()) {
        case ControlKind::Edit: {
            const EditControl& edit = dialog.Edit(id);
            const std::string held = edit.GetWindowText();
            // An upper-case edit shows every letter in upper case: the value is the same text to its dialog.
            const bool upper = (edit.Style() & ES_UPPERCASE) != 0;
            if (held == value || (upper && held == Upper(value))) {
                return {};
            }
            if (edit.IsReadOnly()) {
                return "is read-only";
            }
            // Recognises a cut-off value by its held beginning: with a limit of 8, "first-long"
            // leaves "first-lo" and is reported as 10 characters against 8.
            if (value.size() > edit.GetLimitText() && value.substr(0, held.size()) == held) {
                return "takes at most " + std::to_string(edit.GetLimitText()) + " characters, not " +
                       std::to_string(value.size());
            }
            if (edit.IsDigitsOnly() && !IsNumber(value) && !value.empty()) {
                return "takes the digits 0-9 only, so " + Quoted(value) + " would be stored as " + Quoted(held);
            }
            return "holds " + Quoted(held) + ", not " + Quoted(value);
        }
        case ControlKind::DropList: {
            const std::string held = control->GetWindowText();
            // Case and blanks do not matter here, but a list showing nothing never counts as
            // holding the value.
            return Folded(held) == Folded(value) && !held.empty() ? std::string()
                                                                    : "shows " + Quoted(held) + ", not " + Quoted(value);
        }
        case ControlKind::CheckBox:
            return Checked(id) == (OnOff(value) == 1) ? std::string() : std::string("did not keep its check");
        case ControlKind::RadioButton: return Checked(id) ? std::string() : std::string("is no longer chosen");
        case ControlKind::Spin: {
            const int pos = dialog.SpinAt(id).GetPos();
            return pos == std::atoi(std::string(value).c_str()) ? std::string()
                                                                 : "stands at " + std::to_string(pos);
        }
        default: return "takes no value";
    }
}

void ScriptedHost::CheckHolds(int id, std::string_view value) const {
    if (const std::string why = WhyNotHeld(id, value); !why.empty()) {
        throw ScriptError(NameOf(id) + " " + why + "; nothing was written");
    }
}

// Group boxes are tried before single controls, since a radio choice is named by two texts, the
// box's label and its own. The id returned is that of the control set, which for a group is the
// chosen button.
int ScriptedHost::SetNamed(std::string_view name, std::string_view value) {
    const Dialog& dialog = Current();
    if (!IsNumber(name)) {
        // A group of radio buttons is set by its group box's label and the text of the choice.
        const auto& controls = dialog.Controls();
        const std::string wanted = Folded(name);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i]->Kind() != ControlKind::GroupBox || Folded(controls[i]->GetWindowText()) != wanted) {
                continue;
            }
            std::vector<std::string> choices;
            for (std::size_t j = i + 1; j < controls.size() && controls[j]->Kind() == ControlKind::RadioButton; ++j) {
                if (Folded(controls[j]->GetWindowText()) == Folded(value)) {
                    SetValue(controls[j]->Id(), "1");
                    return controls[j]->Id();
                }
                choices.push_back(Quoted(controls[j]->GetWindowText()));
            }
            // A box with no radio button right after it is no choice group, so the search goes on
            // and may end in ControlNamed.
            if (!choices.empty()) {
                std::string list;
                for (const std::string& choice : choices) {
                    list += (list.empty() ? "" : ", ") + choice;
                }
                throw ScriptError(Quoted(controls[i]->GetWindowText()) + " has no choice " + Quoted(value) +
                                  "; its choices are " + list);
            }
        }
    }
    const int id = ControlNamed(name);
    SetValue(id, value);
    return id;
}

// Digits are read as an id, never as a label. Otherwise the first match in template order wins: a
// control that carries its own label, or the one right after a matching label.
int ScriptedHost::ControlNamed(std::string_view name) const {
    const Dialog& dialog = Current();
    if (IsNumber(name)) {
        const int id = std::atoi(std::string(name).c_str());
        if (dialog.FindControl(id) != nullptr) {
            return id;
        }
        throw ScriptError("the dialog has no " + NameOf(id) + "; its controls are:\n" + DescribeControls());
    }
    const std::string wanted = Folded(name);
    const auto& controls = dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        if (Folded(c.GetWindowText()) != wanted) {
            continue;
        }
        if (HasOwnLabel(c.Kind())) {
            return c.Id();
        }
        if (c.Kind() == ControlKind::Label && i + 1 < controls.size() && controls[i + 1]->Id() != IDC_STATIC) {
            return controls[i + 1]->Id();
        }
    }
    throw ScriptError("the dialog has no control labelled " + Quoted(name) + "; its controls are:\n" +
                      DescribeControls());
}

// Writes one line per control, with tabs between id, label, kind, value and, where there are any,
// choices. A kind can read "edit, digits only, at most 8 characters". ControlNamed appends the
// list to its errors, so that the script's writer can pick a valid name.
std::string ScriptedHost::DescribeControls() const {
    const Dialog& dialog = Current();
    const auto& controls = dialog.Controls();
    std::string text;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        if (c.Id() == IDC_STATIC || c.Kind() == ControlKind::Label || c.Kind() == ControlKind::GroupBox ||
            c.Id() == IDOK || c.Id() == IDCANCEL) {
            continue;
        }
        std::string kind = KindName(c.Kind());
        std::string value;
        std::string choices;
        switch (c.Kind()) {
            case ControlKind::Edit: {
                const EditControl& edit = dialog.Edit(c.Id());
                value = Quoted(edit.GetWindowText());
                if (edit.IsReadOnly()) kind += ", read-only";
                if (edit.IsDigitsOnly()) kind += ", digits only";
                if (edit.GetLimitText() != EditControl::kDefaultLimit) {
                    kind += ", at most " + std::to_string(edit.GetLimitText()) + " characters";
                }
                break;
            }
            case ControlKind::DropList: {
                value = Quoted(c.GetWindowText());
                for (const std::string& entry : Entries(c.Id())) {
                    choices += (choices.empty() ? "" : " | ") + entry;
                }
                break;
            }
            case ControlKind::CheckBox: value = Checked(c.Id()) ? "1" : "0"; break;
            case ControlKind::RadioButton: {
                value = Checked(c.Id()) ? "chosen" : "-";
                // Gives the box label that SetNamed accepts together with this button's text.
                const std::size_t box = GroupBoxOf(dialog, i);
                if (box != std::string::npos) {
                    choices = "choice of " + Quoted(controls[box]->GetWindowText());
                }
                break;
            }
            case ControlKind::Spin: value = std::to_string(dialog.SpinAt(c.Id()).GetPos()); break;
            default: break;
        }
        if (!c.IsWindowVisible()) kind += ", hidden";
        if (!c.IsWindowEnabled()) kind += ", disabled";
        text += std::to_string(c.Id()) + "\t" + Quoted(ControlLabelTextAt(dialog, i)) + "\t" + kind + "\t" + value +
                (choices.empty() ? "" : "\t" + choices) + "\n";
    }
    return text;
}

std::vector<std::string> ScriptedHost::Entries(int id) const {
    const ComboBox& combo = Current().Combo(id);
    std::vector<std::string> entries;
    for (int i = 0; i < combo.GetCount(); ++i) {
        entries.push_back(combo.GetLBText(i));
    }
    return entries;
}

// A dialog without a tooltip control gives an empty text here, false in ToolTipsActive and 0 in
// Relayed.
std::string ScriptedHost::ToolTip(int id) const {
    const ToolTipCtrl* tips = Current().ToolTips();
    return tips != nullptr ? tips->TextOf(id) : std::string();
}

bool ScriptedHost::ToolTipsActive() const {
    const ToolTipCtrl* tips = Current().ToolTips();
    return tips != nullptr && tips->IsActive();
}

std::size_t ScriptedHost::Relayed() const {
    const ToolTipCtrl* tips = Current().ToolTips();
    return tips != nullptr ? tips->RelayedCount() : 0;
}

// Records the box, shows it to look_ and answers from the queue, one answer per box in the order
// given. The queue is read after look_ has run; an empty one answers IDOK, even to a yes/no
// question.
int ScriptedHost::MessageBox(const Dialog*, const std::string& text, const std::string& caption, UINT type) {
    boxes_.push_back({text, caption, type});
    if (look_) {
        look_(boxes_.back());
    }
    if (answers_.empty()) {
        return IDOK;
    }
    const int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

BOOL ScriptedHost::WinHelp(const Dialog*, const std::string& file, UINT command, DWORD data) {
    helps_.push_back({file, command, data});
    return TRUE;
}

int ScriptedHost::RunModal(Dialog& dialog) {
    failure_.clear();
    // A script's exception stops here with its text kept in failure_, so the caller of the modal
    // run still gets an end code and the dialog is closed below.
    try {
        if (Open(dialog) && script_) {
            script_(*this);
        }
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
    // The dialog is still open when the script threw or simply stopped. Cancel is clicked first so
    // that the dialog's own handling runs; if that leaves it open, EndDialog ends it.
    if (!dialog.IsEnded()) {
        leftOpen_ = true;
        dialog.Deliver({WM_LBUTTONDOWN, IDCANCEL});
        if (!dialog.IsEnded()) {
            dialog.EndDialog(IDCANCEL);
        }
    }
    return dialog.EndCode();
}

}  // namespace qy::ui
