#pragma once
// Test support for the window view: a QApplication on Qt's offscreen platform, the view a modal run shows,
// and a guard that closes a message box a test did not expect (it would hold the modal loop for ever).
// Include in one source file per test program: it also tells the leak checker about the caches that the
// font and display libraries under Qt keep for the life of the process.
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/qt/dialog_view.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libglib\n";
}

namespace qy::ui::testing {

inline std::unique_ptr<QApplication>& OffscreenApp() {
    static std::unique_ptr<QApplication> app;
    return app;
}

inline void StartOffscreenApp() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "qy_offscreen_test";
    static char* argv[] = {name, nullptr};
    OffscreenApp() = std::make_unique<QApplication>(argc, argv);
}

inline void StopOffscreenApp() { OffscreenApp().reset(); }

// The visible window view, or null.
inline qt::DialogView* ShownView() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = dynamic_cast<qt::DialogView*>(w); view != nullptr && view->isVisible()) return view;
    }
    return nullptr;
}

// Closes a message box that comes up before the event loop next runs idle, as a failure.
inline void RefuseBoxes() {
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "an unexpected message box: " << box->text().toStdString();
            box->close();
        }
    });
}

}  // namespace qy::ui::testing
