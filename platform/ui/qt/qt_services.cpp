/*
 * Answers a dialog model's requests for message boxes, help and modal runs with Qt windows, and
 * tells beforehand whether Qt could open any. WindowSystemOpens reads the environment and probes
 * the Wayland socket or the X display without touching Qt, so it is to be called before a
 * QApplication is made. QtServices needs that application to exist; it parents its windows to the
 * active one, and a modal run creates the model before a DialogView shows it.
 */
#include "platform/ui/qt/qt_services.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/dialog_view.h"

namespace qy::ui::qt {
namespace {

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONASTERISK: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Connects to the X display through the library Qt's own X platform loads, so that a display that is not
// there is found without Qt (which would end the process). False when the library is missing, since Qt's
// X platform could not load either.
bool XDisplayAnswers(const std::string& display) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) {
        return false;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    // The connection is passed as an opaque void*, so no XCB header is needed; a missing symbol
    // leaves the answer false.
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* connection = connect(display.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so a non-null pointer proves nothing
        // until the error state is asked; a failed object must be disconnected too, to be freed.
        answers = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr) {
            disconnect(connection);
        }
    }
    ::dlclose(xcb);
    return answers;
}

bool WaylandSocketThere(const std::string& display) {
    // A bare name such as wayland-0 is looked up under XDG_RUNTIME_DIR, giving for example
    // /run/user/1000/wayland-0; an absolute one is taken unchanged.
    const std::string path =
        !display.empty() && display.front() == '/' ? display : Environment("XDG_RUNTIME_DIR") + "/" + display;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

bool WindowSystemOpens(std::string& why) {
    const std::string platform = Environment("QT_QPA_PLATFORM");
    const std::string x = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    const bool named = !platform.empty();
    // A match at position 0 is a prefix test, so wayland-egl counts as Wayland.
    if (named && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
        return true;
    }
    // With no platform named, Wayland is tried first and X after it; a named one limits the probe
    // to its own kind.
    if ((!named || platform.rfind("wayland", 0) == 0) && !wayland.empty() && WaylandSocketThere(wayland)) {
        return true;
    }
    if ((!named || platform.rfind("xcb", 0) == 0) && !x.empty() && XDisplayAnswers(x)) {
        return true;
    }
    why = !x.empty()         ? "cannot open the display \"" + x + "\""
          : !wayland.empty() ? "cannot open the display \"" + wayland + "\""
                             : "no display is named";
    return false;
}

int QtServices::MessageBox(const Dialog*, const std::string& text, const std::string& caption, UINT type) {
    // The low four bits hold the button set; a set other than yes/no or OK/Cancel is shown with OK
    // alone.
    const UINT buttons = type & 0x0F;
    QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == MB_YESNO      ? QMessageBox::Yes | QMessageBox::No
                    : buttons == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel
                                             : QMessageBox::Ok,
                    QApplication::activeWindow());
    switch (box.exec()) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        default: return IDOK;
    }
}

BOOL QtServices::WinHelp(const Dialog*, const std::string& file, UINT command, DWORD data) {
    if (command != HELP_CONTEXTPOPUP && command != HELP_CONTEXT) {
        return FALSE;
    }
    // The help files are outside the system: the person is told which file and topic would open.
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Help"),
                             QStringLiteral("Help file \"%1\", topic %2").arg(QString::fromStdString(file)).arg(data));
    return TRUE;
}

int QtServices::RunModal(Dialog& dialog) {
    // The view requires a created model, so a failed Create returns the end code and no window
    // appears.
    if (!dialog.Create()) {
        return dialog.EndCode();
    }
    DialogView view(dialog, QApplication::activeWindow());
    return view.Run();
}

}  // namespace qy::ui::qt
