#pragma once
// A control of a dialog: its id, kind, style, text, help context, enabled and visible state. Labels and
// group boxes are plain Controls; edits, drop lists, buttons and spins derive from it. A control changes
// when its dialog's code calls it (which fires only the notifications the window system fires for a change
// made by code) or when a person acts on it through Dialog::Deliver. Controls belong to their dialog and
// are used on its thread only.
#include <string>

#include "platform/ui/dialog_template.h"

namespace qy::ui {

// The up-down notification's data: the position before the change and the change asked for. A handler
// that returns non-zero keeps the position.
struct NMUPDOWN {
    int control = 0;
    int iPos = 0;
    int iDelta = 0;
};

// What a control needs of its dialog: somewhere to send its notifications.
class ControlOwner {
public:
    virtual void Notify(int id, UINT code) = 0;
    virtual LRESULT NotifyDeltaPos(NMUPDOWN& change) = 0;

protected:
    ~ControlOwner() = default;
};

class Control {
public:
    Control(ControlOwner& owner, const ControlTemplate& t);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int Id() const { return id_; }
    ControlKind Kind() const { return kind_; }
    DWORD Style() const { return style_; }
    DWORD HelpContext() const { return helpContext_; }
    bool StartsGroup() const { return (style_ & WS_GROUP) != 0; }

    virtual std::string GetWindowText() const { return text_; }
    // Labels, group boxes and buttons change their text silently.
    virtual void SetWindowText(const std::string& text) { text_ = text; }

    bool IsWindowEnabled() const { return enabled_; }
    void EnableWindow(bool enable) { enabled_ = enable; }
    bool IsWindowVisible() const { return visible_; }
    void ShowWindow(bool show) { visible_ = show; }
    // Whether the focus can rest on it: a visible, enabled control that is not a label, group box or spin.
    bool CanTakeFocus() const;

protected:
    ControlOwner& owner_;
    std::string text_;

private:
    int id_;
    ControlKind kind_;
    DWORD style_;
    DWORD helpContext_;
    bool enabled_;
    bool visible_ = true;
};

}  // namespace qy::ui
