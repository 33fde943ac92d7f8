#pragma once
// Test support for pictures of a configuration library's dialogs: the dialog run modally in the window view
// under Qt's offscreen platform (the test installs the Qt services and starts the offscreen application, see
// platform/ui/qt/tests/offscreen_qt.h, which this includes: one source file per test program), a picture of it saved in the working folder, then cancelled.
#include <string>

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/dialog_view.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::testing {

// The picture's full path; empty (and a test failure) when the dialog did not show or the picture could not
// be saved. shown: the view, while it is up (a test may look at its widgets).
template <class Shown>
std::string PictureOf(ui::Dialog& dialog, const std::string& file, Shown&& shown) {
    std::string picture;
    QTimer::singleShot(0, [&] {
        ui::qt::DialogView* view = ui::testing::ShownView();
        if (view == nullptr) {
            ADD_FAILURE() << "the dialog did not show";
            return;
        }
        shown(*view);
        const QString path = QDir::current().absoluteFilePath(QString::fromStdString(file));
        if (view->grab().save(path)) {
            picture = path.toStdString();
        } else {
            ADD_FAILURE() << "the picture could not be saved";
        }
        view->done(-1);
    });
    dialog.DoModal();
    return picture;
}

inline std::string PictureOf(ui::Dialog& dialog, const std::string& file) {
    return PictureOf(dialog, file, [](ui::qt::DialogView&) {});
}

}  // namespace qy::cfg::testing
