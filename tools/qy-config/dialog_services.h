#pragma once
// How qy-config shows a configuration library's dialog. A person at a display who gave no dialog options
// gets a window (the Qt view, when qy-config was built with it). Otherwise the scripted host acts: it gives
// the controls the values of the command line's --set CONTROL=value (a control number or its label), then
// presses OK (--ok, also when neither is given) or Cancel (--cancel).
//
// The services are installed for the life of the object and serve the library's dialogs too (the platform
// library, and with it the installed services, is one per process). qy-config's one thread only.
#include <memory>
#include <ostream>
#include <string>

#include "platform/ui/dialog_commands.h"

namespace qy::cfgtool {

class DialogServices {
public:
    // Run: the dialog is filled in by a person or the commands. ListControls: the scripted host notes the
    // dialog's controls (Controls) and cancels it.
    enum class Purpose { Run, ListControls };
    explicit DialogServices(const ui::DialogCommands& commands, Purpose purpose = Purpose::Run);
    ~DialogServices();
    DialogServices(const DialogServices&) = delete;
    DialogServices& operator=(const DialogServices&) = delete;

    // After the dialog ran: writes the message boxes the scripted run met and why its script failed.
    // False when the dialog refused the values given (it was left open, then cancelled) or the script could
    // not be carried out (no such control, an entry the list does not have).
    bool Report(std::ostream& err) const;
    // The controls the dialog had when it opened (ScriptedHost::DescribeControls), for ListControls.
    const std::string& Controls() const { return controls_; }

private:
    struct Window;
    std::unique_ptr<Window> window_;
    std::unique_ptr<ui::ScriptedHost> host_;
    std::string notice_;    // why there is no window though a display is named
    std::string controls_;
};

}  // namespace qy::cfgtool
