/*
 * Builds a dialog's controls from its template and turns delivered messages into control changes
 * and notifications. Deliver accepts messages between Create and EndDialog; it picks a target and
 * passes it to Dispatch, whose helpers move the focus and change the controls. Notifications come
 * back through Notify and NotifyDeltaPos, which run the mapped handlers. A handler can call into
 * the dialog again, so focus_ may change in the middle of a step, and GotoDlgCtrl and Click test
 * it again after notifying. EndDialog only records the end and its code; the step in progress
 * still runs on.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"

namespace qy::ui {
namespace {

// Check boxes, radio buttons and push buttons share the class Button, so code that must tell them
// apart asks Kind(), not the type.
std::unique_ptr<Control> MakeControl(ControlOwner& owner, const ControlTemplate& t) {
    switch (t.kind) {
        case ControlKind::Edit: return std::make_unique<EditControl>(owner, t);
        case ControlKind::DropList: return std::make_unique<ComboBox>(owner, t);
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::PushButton: return std::make_unique<Button>(owner, t);
        case ControlKind::Spin: return std::make_unique<Spin>(owner, t);
        case ControlKind::Label:
        case ControlKind::GroupBox: break;
    }
    return std::make_unique<Control>(owner, t);
}

}  // namespace

Dialog::Dialog(DialogTemplate t, const StringTable* strings) : template_(std::move(t)), strings_(strings) {
    controls_.reserve(template_.controls.size());
    for (const ControlTemplate& c : template_.controls) {
        // Controls with IDC_STATIC are kept in the template order but cannot be found by id, as
        // several may share it. For any other repeated id the last control wins.
        if (c.id != IDC_STATIC) {
            byId_[c.id] = controls_.size();
        }
        controls_.push_back(MakeControl(*this, c));
    }
}

Dialog::~Dialog() {
    // Clears the back pointer of an attached tooltip control, which would otherwise point to a
    // destroyed dialog.
    if (tooltips_ != nullptr) {
        tooltips_->owner_ = nullptr;
    }
}

int Dialog::DoModal() { return Services().RunModal(*this); }

bool Dialog::Create() {
    // A second call does not initialise again; it only tells whether the dialog is still running.
    if (created_) {
        return !ended_;
    }
    // Set before OnInitDialog, so a Create called from inside it returns at once instead of
    // starting over.
    created_ = true;
    notifications_ = 0;
    const BOOL setFocus = OnInitDialog();
    if (ended_) {
        return false;
    }
    // A focus that OnInitDialog has already placed is kept, even when it returned TRUE.
    if (setFocus != FALSE && focus_ == 0) {
        const auto first = std::find_if(controls_.begin(), controls_.end(), [](const auto& c) {
            return c->CanTakeFocus() && (c->Style() & WS_TABSTOP) != 0;
        });
        if (first != controls_.end()) {
            GotoDlgCtrl((*first)->Id());
        }
    }
    return true;
}

void Dialog::EndDialog(int code) {
    ended_ = true;
    endCode_ = code;
}

BOOL Dialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

BOOL Dialog::UpdateData(BOOL save) {
    DataExchange exchange(*this, save != FALSE);
    // Only a refused value becomes FALSE. Other exceptions, such as the out_of_range of Item or a
    // DialogLoopError, pass on to the caller.
    try {
        DoDataExchange(exchange);
    } catch (const DataExchangeRefused&) {
        return FALSE;
    }
    return TRUE;
}

Control* Dialog::FindControl(int id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : controls_[it->second].get();
}

Control& Dialog::Item(int id) const {
    Control* control = FindControl(id);
    if (control == nullptr) {
        throw std::out_of_range("dialog " + std::to_string(template_.id) + " has no control " + std::to_string(id));
    }
    return *control;
}

template <class T>
T& Dialog::As(int id) const {
    T* control = dynamic_cast<T*>(&Item(id));
    if (control == nullptr) {
        throw std::out_of_range("control " + std::to_string(id) + " of dialog " + std::to_string(template_.id) +
                                " is of another kind");
    }
    return *control;
}

// As is defined in this source file but called from inline functions of the header, so other
// sources link against these instantiations. A further control class fetched through As needs its
// own line here.
template EditControl& Dialog::As<EditControl>(int) const;
template ComboBox& Dialog::As<ComboBox>(int) const;
template Button& Dialog::As<Button>(int) const;
template Spin& Dialog::As<Spin>(int) const;

// Walks back to the nearest control with WS_GROUP, or to the first control, then forward to the
// next WS_GROUP. With a group box, radios A (WS_GROUP), B and C, and a button (WS_GROUP), asking
// for C goes back to A and returns A, B, C. Other kinds inside the range are skipped.
std::vector<Button*> Dialog::RadioGroup(int id) const {
    std::vector<Button*> group;
    const auto it = byId_.find(id);
    if (it == byId_.end()) {
        return group;
    }
    std::size_t first = it->second;
    while (first > 0 && !controls_[first]->StartsGroup()) {
        --first;
    }
    for (std::size_t i = first; i < controls_.size(); ++i) {
        if (i > first && controls_[i]->StartsGroup()) {
            break;
        }
        if (controls_[i]->Kind() == ControlKind::RadioButton) {
            // The cast holds because MakeControl creates a Button for each control of kind
            // RadioButton.
            group.push_back(static_cast<Button*>(controls_[i].get()));
        }
    }
    return group;
}

// Does not ask CanTakeFocus, so a caller to whom that matters has to test it first. Going to the
// control that already has the focus does nothing and notifies nobody.
void Dialog::GotoDlgCtrl(int id) {
    Control* next = FindControl(id);
    if (next == nullptr || id == focus_) {
        return;
    }
    const int old = focus_;
    // The control losing the focus is told once the focus has moved, as the window system does; its handler
    // sees the new focus and may move it again.
    focus_ = id;
    if (Control* previous = FindControl(old)) {
        if (previous->Kind() == ControlKind::Edit) {
            Notify(old, EN_KILLFOCUS);
        } else if (previous->Kind() == ControlKind::DropList) {
            Notify(old, CBN_KILLFOCUS);
        }
    }
    // A kill-focus handler moved the focus on, and that nested call has already sent its own
    // notifications. Going from A to B, a handler of A that calls GotoDlgCtrl for A leaves focus_
    // at A, so B must not be told here that it gained the focus.
    if (focus_ != id) {
        return;
    }
    if (auto* edit = dynamic_cast<EditControl*>(next)) {
        edit->SetSel(0, -1);
        Notify(id, EN_SETFOCUS);
    } else if (next->Kind() == ControlKind::DropList) {
        Notify(id, CBN_SETFOCUS);
    }
}

int Dialog::MessageBox(const std::string& text, UINT type) const { return AppMessageBox(text, type, this); }

int Dialog::MessageBox(UINT stringId, UINT type) const {
    // Without a string table the box is still shown, with an empty text.
    return MessageBox(strings_ != nullptr ? strings_->Load(stringId) : std::string(), type);
}

// Mapping the same control and code again replaces the earlier handler.
void Dialog::OnCommand(int id, UINT code, CommandHandler handler) { commands_[{id, code}] = std::move(handler); }

void Dialog::OnDeltaPos(int id, DeltaPosHandler handler) { deltaPos_[id] = std::move(handler); }

// Both kinds of notification share this count, which Create and Deliver set back to zero. With a
// cap of 10000 the 10001st notification throws, before its handler runs.
void Dialog::CountNotification() {
    if (++notifications_ > notificationCap_) {
        throw DialogLoopError("dialog " + std::to_string(template_.id) + ": one action set off more than " +
                              std::to_string(notificationCap_) + " notifications (its handlers loop)");
    }
}

void Dialog::Notify(int id, UINT code) {
    CountNotification();
    // A mapped handler replaces the default: once BN_CLICKED of IDOK is mapped, OnOK runs only if
    // that handler calls it. A notification without handler or default is counted and dropped.
    const auto it = commands_.find({id, code});
    if (it != commands_.end()) {
        it->second();
    } else if (code == BN_CLICKED && id == IDOK) {
        OnOK();
    } else if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
    }
}

LRESULT Dialog::NotifyDeltaPos(NMUPDOWN& change) {
    CountNotification();
    const auto it = deltaPos_.find(change.control);
    // Without a handler the answer is 0, which lets the position change.
    return it == deltaPos_.end() ? 0 : it->second(change);
}

Control* Dialog::Target(const Message& message) const {
    // Keys go where the focus is, whatever control a sender names, as the window system routes them.
    const bool keyboard = message.message == WM_CHAR || message.message == WM_PASTE || message.message == WM_KEYDOWN;
    Control* control = FindControl(keyboard || message.control == 0 ? focus_ : message.control);
    if (control == nullptr || !control->IsWindowVisible() || !control->IsWindowEnabled()) {
        return nullptr;
    }
    return control;
}

bool Dialog::Deliver(const Message& message) {
    if (!created_ || ended_) {
        return false;
    }
    // Each delivered action starts with the full allowance, and what PreTranslateMessage sets off
    // counts towards it.
    notifications_ = 0;
    if (PreTranslateMessage(message) != FALSE) {
        return true;
    }
    Control* target = Target(message);
    // Enter, Escape, F1 and Tab work even when nothing has the focus, while Delete needs a usable
    // focused control. A help click may go on without a target because Help works from the id, so
    // a disabled control can still be asked about. For the remaining messages a null target stops
    // here, which is why Dispatch can dereference it in the click and focus cases.
    if (message.message == WM_KEYDOWN && message.wParam != VK_DELETE) {
        target = nullptr;  // dialog keys need no control
    } else if (target == nullptr && message.message != WM_HELPCLICK) {
        return false;
    }
    Dispatch(message, target);
    // True means that the message was dispatched, not that it changed something: a character sent
    // while a button has the focus also returns true.
    return true;
}

void Dialog::Dispatch(const Message& message, Control* target) {
    switch (message.message) {
        case WM_CHAR:
            if (auto* edit = dynamic_cast<EditControl*>(target)) {
                edit->UserChar(static_cast<char>(message.wParam));
            }
            break;
        case WM_PASTE:
            if (auto* edit = dynamic_cast<EditControl*>(target)) {
                edit->UserPaste(message.text);
            }
            break;
        case EM_SETSEL:
            if (auto* edit = dynamic_cast<EditControl*>(target)) {
                edit->SetSel(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
            }
            break;
        case WM_LBUTTONDOWN: Click(*target); break;
        case WM_PICKENTRY:
            if (auto* combo = dynamic_cast<ComboBox*>(target)) {
                GotoDlgCtrl(combo->Id());
                combo->UserPick(static_cast<int>(message.wParam));
            }
            break;
        case WM_SPINARROW:
            if (auto* spin = dynamic_cast<Spin*>(target)) {
                Arrow(*spin, message.wParam != 0);
            }
            break;
        case WM_HELPCLICK: Help(message.control); break;
        case WM_FOCUSTO:
            if (target->CanTakeFocus()) {
                GotoDlgCtrl(target->Id());
            }
            break;
        case WM_KEYDOWN:
            switch (message.wParam) {
                // Enter and Escape go through Notify like a click, so a handler mapped for IDOK or
                // IDCANCEL takes precedence here too.
                case VK_RETURN: Notify(IDOK, BN_CLICKED); break;
                case VK_ESCAPE: Notify(IDCANCEL, BN_CLICKED); break;
                case VK_F1: Help(focus_); break;
                case VK_TAB: NextFocus(); break;
                case VK_DELETE:
                    if (auto* edit = dynamic_cast<EditControl*>(target)) {
                        edit->UserDelete();
                    }
                    break;
                default: break;
            }
            break;
        default: break;
    }
}

void Dialog::Click(Control& control) {
    if (!control.CanTakeFocus()) {
        return;
    }
    const int id = control.Id();
    GotoDlgCtrl(id);
    if (focus_ != id) {
        return;  // a kill-focus handler kept the focus elsewhere; the click is lost, as a window's would be
    }
    auto* edit = dynamic_cast<EditControl*>(&control);
    if (edit != nullptr) {
        edit->SetSel(-1, -1);  // a click puts the caret; the host selects what it wants next
        return;
    }
    auto& button = static_cast<Button&>(control);
    if (control.Kind() == ControlKind::CheckBox) {
        // The new state is set before BN_CLICKED goes out, so the handler reads the state after
        // the click.
        button.SetCheck(button.GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (control.Kind() == ControlKind::RadioButton) {
        for (Button* other : RadioGroup(id)) {
            other->SetCheck(other == &button ? BST_CHECKED : BST_UNCHECKED);
        }
    } else if (control.Kind() != ControlKind::PushButton) {
        // A drop list gets the focus from a click but sends no BN_CLICKED; a choice from its list
        // arrives as WM_PICKENTRY.
        return;
    }
    Notify(id, BN_CLICKED);
}

void Dialog::Help(int id) {
    const Control* control = FindControl(id);
    // An id that names no control is still reported, with help context 0.
    OnHelpInfo(HelpInfo{id, control != nullptr ? control->HelpContext() : 0});
}

void Dialog::Arrow(Spin& spin, bool up) {
    // The buddy's text is left alone when UserArrow returns false or the spin lacks
    // UDS_SETBUDDYINT.
    if (!spin.UserArrow(up) || (spin.Style() & UDS_SETBUDDYINT) == 0) {
        return;
    }
    if (auto* buddy = dynamic_cast<EditControl*>(FindControl(spin.Buddy()))) {
        // Written after UserArrow, so GetPos gives the position the spin has now.
        buddy->SetWindowText(std::to_string(spin.GetPos()));
    }
}

void Dialog::NextFocus() {
    const std::size_t count = controls_.size();
    const auto current = byId_.find(focus_);
    // Without a focused control the search starts from the last index, so the first one tried is
    // index 0.
    const std::size_t start = current == byId_.end() ? count - 1 : current->second;
    // Goes once round in template order and ends at the starting control. With four controls and
    // the focus on index 2 it tries 3, 0, 1, 2; if only index 2 qualifies, the focus stays there
    // without a notification.
    for (std::size_t n = 1; n <= count; ++n) {
        const Control& c = *controls_[(start + n) % count];
        if (c.CanTakeFocus() && (c.Style() & WS_TABSTOP) != 0) {
            GotoDlgCtrl(c.Id());
            return;
        }
    }
}

}  // namespace qy::ui
