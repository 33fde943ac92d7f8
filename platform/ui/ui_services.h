#pragma once
// The services a dialog calls outside itself, replaceable per process: the message box, the help file, and
// the modal run of a dialog. A window view (a person at a display) and the scripted host (tests,
// non-interactive runs) each install their own; without one the headless default answers: message boxes
// go to the standard error stream and return IDOK, help requests are refused (no help viewer), and a modal
// run initialises the dialog and cancels it, since no one can act on it.
//
// Install before dialogs open and keep the object alive while it is installed; the services are called on
// the dialog's thread.
#include <exception>
#include <string>

#include "platform/ui/ui_constants.h"

namespace qy::ui {

class Dialog;

class UiServices {
public:
    virtual ~UiServices() = default;
    // owner may be null. Returns the button pressed (IDOK for MB_OK).
    virtual int MessageBox(const Dialog* owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // command HELP_CONTEXTPOPUP: data is the topic number. FALSE when no help could be shown.
    virtual BOOL WinHelp(const Dialog* owner, const std::string& file, UINT command, DWORD data) = 0;
    // Runs the dialog modally: initialises it (Dialog::Create), lets it be acted on until it ends, and
    // returns its end code (-1 when it could not run).
    virtual int RunModal(Dialog& dialog) = 0;
};

// The installed services (the headless default when none is).
UiServices& Services();
// Installs services (null: the default again) and returns what was installed before.
UiServices* InstallServices(UiServices* services);

// The caption of message boxes not owned by a titled window: the program's name.
void SetAppTitle(const std::string& title);
std::string AppTitle();

// A message box with the program's caption.
int AppMessageBox(const std::string& text, UINT type = MB_OK, const Dialog* owner = nullptr);
// Shows an exception's own text in a message box; the database's description for a dispatch exception.
int ReportError(const std::exception& error, UINT type = MB_OK, const Dialog* owner = nullptr);
// The text ReportError shows.
std::string ErrorText(const std::exception& error);

}  // namespace qy::ui
