#pragma once
// The headless dialog: the truth of a dialog's state and behaviour, with no toolkit. Built from a template;
// Create runs OnInitDialog (whose default exchanges the fields into the controls); a host, a window view or
// a test then delivers a person's actions with Deliver, which offers each message to PreTranslateMessage
// (where a dialog relays it to its tooltips), then acts as the window system would:
//   - typing (WM_CHAR) changes the focused edit one keystroke at a time, EN_CHANGE per change;
//   - a click (WM_LBUTTONDOWN) first moves the focus to the control (EN_KILLFOCUS of the edit that loses it
//     runs first), then a button is clicked: BN_CLICKED, and for OK and Cancel OnOK and OnCancel;
//   - Enter runs OnOK and Escape OnCancel without moving the focus; F1 asks for help on the focused control,
//     the caption's help button on the control clicked (OnHelpInfo with the control's help context).
// Changes made by code fire what the window system fires for them (see each control's header). A handler
// may change other controls, which fire in turn; one delivered message that sets off more than
// NotificationCap notifications throws DialogLoopError, so a dialog whose handlers loop fails instead of
// hanging. EndDialog (also from OnInitDialog) ends it; messages to an ended dialog are ignored.
//
// Derived dialogs map notifications in their constructor (OnCommand, OnDeltaPos) and override the virtual
// operations. One thread; the dialog owns its controls.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/control.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/spin.h"
#include "platform/ui/string_table.h"
#include "platform/ui/tooltip.h"

namespace qy::ui {

class DataExchange;

// A person's action, as delivered to a dialog (the message numbers in ui_constants.h). control is the
// control the action is aimed at (0 for the focused one); text carries a paste.
struct Message {
    Message() = default;
    Message(UINT message_, int control_ = 0, WPARAM wParam_ = 0, LPARAM lParam_ = 0, std::string text_ = {})
        : message(message_), control(control_), wParam(wParam_), lParam(lParam_), text(std::move(text_)) {}

    UINT message = 0;
    int control = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text;
};

// The help request of WM_HELP: the control and its help context.
struct HelpInfo {
    int ctrlId = 0;
    DWORD contextId = 0;
};

class DialogLoopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps a handler from running inside itself: a handler that changes a control whose notification runs the
// same handler holds a guard on its own flag and returns when Entered() is false.
class ReentryGuard {
public:
    explicit ReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~ReentryGuard() {
        if (entered_) busy_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

class Dialog : private ControlOwner {
public:
    // strings: the library's string table (messages by number); may be null.
    explicit Dialog(DialogTemplate t, const StringTable* strings = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog through the installed services' modal run; the end code (IDOK, IDCANCEL, or what
    // EndDialog was given; -1 when it could not run).
    int DoModal();
    // Runs OnInitDialog and puts the focus on the first control that can take it, unless OnInitDialog
    // returned FALSE. Returns false when the dialog ended during initialisation.
    bool Create();
    bool IsCreated() const { return created_; }
    void EndDialog(int code);
    bool IsEnded() const { return ended_; }
    int EndCode() const { return endCode_; }
    // save FALSE: fields to controls; TRUE: controls to fields with validation. FALSE when a value was
    // refused: the message was shown and the focus is on the control.
    BOOL UpdateData(BOOL save = TRUE);

    const DialogTemplate& Template() const { return template_; }
    UINT TemplateId() const { return template_.id; }
    const std::string& Caption() const { return template_.caption; }
    // A caption made at run time (a view shows it from then on).
    void SetWindowText(const std::string& caption) { template_.caption = caption; }
    const StringTable* Strings() const { return strings_; }
    // In template order.
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    // Null when the dialog has no such control (or it is of another kind).
    Control* FindControl(int id) const;
    // Throw std::out_of_range when the dialog has no such control of that kind.
    Control& Item(int id) const;
    EditControl& Edit(int id) const { return As<EditControl>(id); }
    ComboBox& Combo(int id) const { return As<ComboBox>(id); }
    Button& ButtonAt(int id) const { return As<Button>(id); }
    Spin& SpinAt(int id) const { return As<Spin>(id); }
    // The radio buttons of the group the button belongs to (WS_GROUP to the next WS_GROUP), in order.
    std::vector<Button*> RadioGroup(int id) const;

    int GetFocus() const { return focus_; }
    // Moves the focus (kill-focus notification of the old control first); an edit gets all its text selected.
    void GotoDlgCtrl(int id);
    const ToolTipCtrl* ToolTips() const { return tooltips_; }

    // A message box owned by the dialog, with the program's caption; a text of the string table by number.
    int MessageBox(const std::string& text, UINT type = MB_OK) const;
    int MessageBox(UINT stringId, UINT type = MB_OK) const;

    // A person's action. Returns false when nothing could take it (the dialog ended, no such control, the
    // control disabled or hidden).
    bool Deliver(const Message& message);

    void SetNotificationCap(std::size_t cap) { notificationCap_ = cap; }

protected:
    using CommandHandler = std::function<void()>;
    using DeltaPosHandler = std::function<LRESULT(NMUPDOWN&)>;
    // The message map: a handler for a control's notification (BN_CLICKED of IDOK and IDCANCEL default to
    // OnOK and OnCancel).
    void OnCommand(int id, UINT code, CommandHandler handler);
    void OnDeltaPos(int id, DeltaPosHandler handler);

    virtual void DoDataExchange(DataExchange&) {}
    // TRUE: the message is handled and goes no further.
    virtual BOOL PreTranslateMessage(const Message&) { return FALSE; }
    // Exchanges the fields into the controls; TRUE lets the dialog put the focus.
    virtual BOOL OnInitDialog();
    // UpdateData(TRUE), then EndDialog(IDOK) when it passed.
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // The default handling: nothing is asked of the help file; FALSE.
    virtual BOOL OnHelpInfo(const HelpInfo&) { return FALSE; }

private:
    friend class ToolTipCtrl;
    void AttachToolTips(ToolTipCtrl* tooltips) { tooltips_ = tooltips; }

    void Notify(int id, UINT code) override;
    LRESULT NotifyDeltaPos(NMUPDOWN& change) override;
    void CountNotification();
    template <class T>
    T& As(int id) const;
    Control* Target(const Message& message) const;
    void Click(Control& control);
    void Help(int id);
    void Arrow(Spin& spin, bool up);
    void NextFocus();
    void Dispatch(const Message& message, Control* target);

    DialogTemplate template_;
    const StringTable* strings_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<int, std::size_t> byId_;
    std::map<std::pair<int, UINT>, CommandHandler> commands_;
    std::map<int, DeltaPosHandler> deltaPos_;
    ToolTipCtrl* tooltips_ = nullptr;
    int focus_ = 0;
    bool created_ = false;
    bool ended_ = false;
    int endCode_ = 0;
    std::size_t notificationCap_ = 10000;
    std::size_t notifications_ = 0;
};

}  // namespace qy::ui
