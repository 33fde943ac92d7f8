#include "platform/ui/scripted_host.h"

#include <algorithm>
#include <cstdlib>

namespace qy::ui {
namespace {

std::string Folded(std::string_view text) {
    std::string folded;
    for (char c : text) {
        if (c != '&') {
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    while (!folded.empty() && (folded.back() == ':' || folded.back() == ' ')) {
        folded.pop_back();
    }
    return folded;
}

bool IsNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Named(int id) { return "control " + std::to_string(id); }

}  // namespace

ScriptedHost::ScriptedHost(std::size_t actionCap) : cap_(actionCap), previous_(InstallServices(this)) {}

ScriptedHost::~ScriptedHost() { InstallServices(previous_); }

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

Control& ScriptedHost::Usable(int id) const {
    Dialog& dialog = Current();
    if (dialog.IsEnded()) {
        throw ScriptError("the dialog has closed");
    }
    Control* control = dialog.FindControl(id);
    if (control == nullptr) {
        throw ScriptError("the dialog has no " + Named(id));
    }
    if (!control->IsWindowVisible() || !control->IsWindowEnabled()) {
        throw ScriptError(Named(id) + " is " + (control->IsWindowVisible() ? "disabled" : "hidden"));
    }
    return *control;
}

void ScriptedHost::Send(Message message) {
    if (++actions_ > cap_) {
        throw ScriptError("the script ran past its cap of " + std::to_string(cap_) + " actions");
    }
    if (Current().IsEnded()) {
        throw ScriptError("the dialog has closed");
    }
    Current().Deliver(message);
}

void ScriptedHost::Type(int id, std::string_view text) {
    if (Usable(id).Kind() != ControlKind::Edit) {
        throw ScriptError(Named(id) + " is not an edit");
    }
    ClickToType(id);
    if (text.empty()) {
        Send({WM_KEYDOWN, id, VK_DELETE});
    }
    for (char c : text) {
        Send({WM_CHAR, id, static_cast<WPARAM>(static_cast<unsigned char>(c))});
    }
}

void ScriptedHost::Paste(int id, std::string_view text) {
    if (Usable(id).Kind() != ControlKind::Edit) {
        throw ScriptError(Named(id) + " is not an edit");
    }
    ClickToType(id);
    Send({WM_PASTE, id, 0, 0, std::string(text)});
}

void ScriptedHost::ClickToType(int id) {
    Send({WM_LBUTTONDOWN, id});
    if (Current().IsEnded() || Current().GetFocus() != id) {
        throw ScriptError(Named(id) + " did not take the focus (a handler kept it elsewhere)");
    }
    Send({EM_SETSEL, id, 0, -1});
}

void ScriptedHost::Select(int id, std::string_view text) {
    Usable(id);
    const int index = Current().Combo(id).FindStringExact(-1, std::string(text));
    if (index == CB_ERR) {
        throw ScriptError("the list of " + Named(id) + " has no entry \"" + std::string(text) + "\"");
    }
    SelectIndex(id, index);
}

void ScriptedHost::SelectIndex(int id, int index) {
    Usable(id);
    if (index < 0 || index >= Current().Combo(id).GetCount()) {
        throw ScriptError("the list of " + Named(id) + " has no entry " + std::to_string(index));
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
        throw ScriptError(Named(id) + " cannot take the focus");
    }
    Send({WM_FOCUSTO, id});
}

void ScriptedHost::F1(int id) {
    Focus(id);
    Key(VK_F1);
}

void ScriptedHost::HelpClick(int id) {
    Usable(id);
    Send({WM_HELPCLICK, id});
}

void ScriptedHost::Key(WPARAM virtualKey) { Send({WM_KEYDOWN, 0, virtualKey}); }

void ScriptedHost::SetValue(int id, std::string_view value) {
    Control& control = Usable(id);
    switch (control.Kind()) {
        case ControlKind::Edit: Type(id, value); return;
        case ControlKind::DropList: Select(id, value); return;
        case ControlKind::RadioButton: Click(id); return;
        case ControlKind::CheckBox: {
            const std::string v = Folded(value);
            const bool on = v == "1" || v == "yes" || v == "true" || v == "on";
            if (!on && v != "0" && v != "no" && v != "false" && v != "off") {
                throw ScriptError(Named(id) + " is a check box: give 1 or 0");
            }
            if (Checked(id) != on) {
                Click(id);
            }
            return;
        }
        case ControlKind::Spin: {
            if (value.empty() || (!IsNumber(value) && !(value[0] == '-' && IsNumber(value.substr(1))))) {
                throw ScriptError(Named(id) + " is a spin: give a number");
            }
            const int wanted = std::atoi(std::string(value).c_str());
            const Spin& spin = Current().SpinAt(id);
            const int steps = std::abs(spin.Upper() - spin.Lower()) + 1;
            for (int n = 0; n < steps && spin.GetPos() != wanted; ++n) {
                const bool upMoves = spin.DeltaOf(true) > 0;
                const bool up = (wanted > spin.GetPos()) == upMoves;
                const int before = spin.GetPos();
                Send({WM_SPINARROW, id, up ? 1u : 0u});
                if (spin.GetPos() == before) {
                    break;
                }
            }
            if (spin.GetPos() != wanted) {
                throw ScriptError(Named(id) + " cannot reach " + std::string(value));
            }
            return;
        }
        default: throw ScriptError(Named(id) + " takes no value");
    }
}

int ScriptedHost::ControlNamed(std::string_view name) const {
    const Dialog& dialog = Current();
    if (IsNumber(name)) {
        const int id = std::atoi(std::string(name).c_str());
        if (dialog.FindControl(id) != nullptr) {
            return id;
        }
        throw ScriptError("the dialog has no " + Named(id));
    }
    const std::string wanted = Folded(name);
    const auto& controls = dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = *controls[i];
        if (Folded(c.GetWindowText()) != wanted) {
            continue;
        }
        if (c.Kind() == ControlKind::CheckBox || c.Kind() == ControlKind::RadioButton ||
            c.Kind() == ControlKind::PushButton) {
            return c.Id();
        }
        if (c.Kind() == ControlKind::Label && i + 1 < controls.size() && controls[i + 1]->Id() != IDC_STATIC) {
            return controls[i + 1]->Id();
        }
    }
    throw ScriptError("the dialog has no control labelled \"" + std::string(name) + "\"");
}

std::vector<std::string> ScriptedHost::Entries(int id) const {
    const ComboBox& combo = Current().Combo(id);
    std::vector<std::string> entries;
    for (int i = 0; i < combo.GetCount(); ++i) {
        entries.push_back(combo.GetLBText(i));
    }
    return entries;
}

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
    try {
        if (Open(dialog) && script_) {
            script_(*this);
        }
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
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
