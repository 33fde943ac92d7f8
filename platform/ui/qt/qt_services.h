#pragma once
// The services of a program that opens windows: message boxes as QMessageBox, help requests shown as a
// note naming the help file and topic (help files are outside the system), and modal runs in a DialogView.
// Install with InstallServices while a QApplication exists; the GUI thread only.
#include <string>
#include <vector>

#include "platform/ui/ui_services.h"

namespace qy::ui::qt {

// Whether a QApplication can open its windows here, asked before one is made: Qt ends the process when its
// platform cannot reach the display. An X display named by DISPLAY must accept a connection; a Wayland one
// must have its socket; a platform that QT_QPA_PLATFORM names other than these (offscreen, vnc) is taken
// as it is. False, with why, when no display answers or none is named.
bool WindowSystemOpens(std::string& why);

class QtServices final : public UiServices {
public:
    int MessageBox(const Dialog* owner, const std::string& text, const std::string& caption, UINT type) override;
    BOOL WinHelp(const Dialog* owner, const std::string& file, UINT command, DWORD data) override;
    int RunModal(Dialog& dialog) override;
};

}  // namespace qy::ui::qt
