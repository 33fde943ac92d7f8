#pragma once
// A dialog's tooltip control: created with the dialog as its owner, activated, given one tool (a text) per
// control, and relayed every message the dialog receives before the dialog's own pre-translation (the
// window system's tooltips learn where the pointer is from that relay). Views show the texts of an active
// control; hosts read them. Owned by the dialog object that created it; the dialog's thread only.
#include <cstddef>
#include <map>
#include <string>

#include "platform/ui/ui_constants.h"

namespace qy::ui {

class Dialog;
struct Message;

class ToolTipCtrl {
public:
    ToolTipCtrl() = default;
    ~ToolTipCtrl();
    ToolTipCtrl(const ToolTipCtrl&) = delete;
    ToolTipCtrl& operator=(const ToolTipCtrl&) = delete;

    // The dialog shows this control's tools from now on.
    BOOL Create(Dialog& owner);
    bool IsCreated() const { return owner_ != nullptr; }
    void Activate(BOOL active) { active_ = active != FALSE; }
    bool IsActive() const { return active_; }
    // The whole control is the tool's area. FALSE before Create.
    BOOL AddTool(int controlId, const std::string& text);
    // Empty when the control has no tool.
    std::string TextOf(int controlId) const;
    const std::map<int, std::string>& Tools() const { return tools_; }

    void RelayEvent(const Message& message);
    std::size_t RelayedCount() const { return relayed_; }

private:
    friend class Dialog;  // a dialog that goes first forgets the tooltip's owner
    Dialog* owner_ = nullptr;
    bool active_ = false;
    std::map<int, std::string> tools_;
    std::size_t relayed_ = 0;
};

}  // namespace qy::ui
