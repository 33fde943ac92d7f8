#include "tools/qy-config/dialog_services.h"

#ifdef QY_CONFIG_WINDOWS
#include <QApplication>

#include "platform/ui/qt/qt_services.h"
#endif

namespace qy::cfgtool {

#ifdef QY_CONFIG_WINDOWS
// A window for a person: the application object Qt needs and the view's services, installed while it lives.
struct DialogServices::Window {
    Window() : app(argc, argv), previous(ui::InstallServices(&services)) {}
    ~Window() { ui::InstallServices(previous); }

    inline static int argc = 1;
    inline static char name[] = "qy-config";
    inline static char* argv[] = {name, nullptr};
    QApplication app;
    ui::qt::QtServices services;
    ui::UiServices* previous;
};

namespace {
// A display that is named but does not answer gets the dialog run without a window, and a notice.
bool WindowPossible(std::string& notice) {
    std::string why;
    if (!ui::DisplayAvailable()) {
        return false;
    }
    if (ui::qt::WindowSystemOpens(why)) {
        return true;
    }
    notice = "qy-config: " + why + ": the dialog runs without a window (give its values with --set)\n";
    return false;
}
}  // namespace
#else
struct DialogServices::Window {};

namespace {
bool WindowPossible(std::string&) { return false; }
}  // namespace
#endif

DialogServices::DialogServices(const ui::DialogCommands& commands, Purpose purpose) {
    if (purpose == Purpose::Run && !commands.given && WindowPossible(notice_)) {
        window_ = std::make_unique<Window>();
        return;
    }
    // The host installs itself as the process's services while it lives.
    host_ = std::make_unique<ui::ScriptedHost>();
    if (purpose == Purpose::ListControls) {
        host_->SetScript([this](ui::ScriptedHost& host) {
            controls_ = host.DescribeControls();
            host.Cancel();
        });
        return;
    }
    host_->SetScript(ui::ScriptOf(commands));
}

DialogServices::~DialogServices() = default;

bool DialogServices::Report(std::ostream& err) const {
    err << notice_;
    if (host_ == nullptr) {
        return true;
    }
    err << ui::DescribeBoxes(host_->Boxes());
    if (!host_->Failure().empty()) {
        err << "qy-config: the dialog could not be filled in: " << host_->Failure() << "\n";
        return false;
    }
    if (host_->LeftOpen()) {
        err << "qy-config: the dialog refused the values given and was cancelled\n";
        return false;
    }
    return true;
}

}  // namespace qy::cfgtool
