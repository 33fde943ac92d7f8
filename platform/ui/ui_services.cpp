/*
 * Routes message boxes, help calls and modal runs to whichever services are installed, or to a
 * headless fallback that needs no user. The error helpers turn an exception into text, add the
 * program's title and go through the same route.
 */
#include "platform/ui/ui_services.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/com/dispatch_driver.h"
#include "platform/ui/dialog.h"

namespace qy::ui {
namespace {

class HeadlessServices final : public UiServices {
public:
    int MessageBox(const Dialog*, const std::string& text, const std::string& caption, UINT) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
    BOOL WinHelp(const Dialog*, const std::string&, UINT, DWORD) override { return FALSE; }
    int RunModal(Dialog& dialog) override {
        // If Create fails no key is sent; the result is then the end code of a dialog that has
        // already ended, or -1.
        if (dialog.Create()) {
            dialog.Deliver({WM_KEYDOWN, 0, VK_ESCAPE});
        }
        return dialog.IsEnded() ? dialog.EndCode() : -1;
    }
};

HeadlessServices& Headless() {
    static HeadlessServices services;
    return services;
}

std::atomic<UiServices*> installed{nullptr};

std::mutex titleLock;
std::string& TitleSlot() {
    static std::string title = "QY-Servers";
    return title;
}

}  // namespace

UiServices& Services() {
    UiServices* services = installed.load(std::memory_order_acquire);
    return services != nullptr ? *services : Headless();
}

// Returns the previous pointer so that the caller can put it back. Ownership stays with the
// caller, who must keep the object alive while it is installed.
UiServices* InstallServices(UiServices* services) { return installed.exchange(services, std::memory_order_acq_rel); }

void SetAppTitle(const std::string& title) {
    std::lock_guard<std::mutex> hold(titleLock);
    TitleSlot() = title;
}

// Returns a copy, so the title is not read outside the lock.
std::string AppTitle() {
    std::lock_guard<std::mutex> hold(titleLock);
    return TitleSlot();
}

int AppMessageBox(const std::string& text, UINT type, const Dialog* owner) {
    return Services().MessageBox(owner, text, AppTitle(), type);
}

std::string ErrorText(const std::exception& error) {
    if (const auto* dispatch = dynamic_cast<const DispatchException*>(&error)) {
        if (!dispatch->Description().empty()) {
            return dispatch->Description();
        }
    }
    return error.what();
}

int ReportError(const std::exception& error, UINT type, const Dialog* owner) {
    return AppMessageBox(ErrorText(error), type, owner);
}

}  // namespace qy::ui
