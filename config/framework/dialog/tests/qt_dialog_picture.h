#pragma once
// Test support for pictures of a configuration library's dialogs: the dialog run modally in the window view
// under Qt's offscreen platform (the test installs the Qt services and starts the offscreen application, see
// platform/ui/qt/tests/offscreen_qt.h, which this includes: one source file per test program), a picture of it
// saved in the working folder (the test's build folder), then cancelled with its Cancel button.
#include <string>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/dialog_view.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::testing {

struct Picture {
    std::string path;  // empty (and a test failure) when the dialog did not show or could not be saved
    int end = 0;       // the modal run's end code
};

// shown: the view, while it is up (a test may look at its widgets).
template <class Shown>
Picture PictureOf(ui::Dialog& dialog, const std::string& file, Shown&& shown) {
    Picture picture;
    QTimer::singleShot(0, [&] {
        ui::qt::DialogView* view = ui::testing::ShownView();
        if (view == nullptr) {
            ADD_FAILURE() << "the dialog did not show: " << file;
            return;
        }
        shown(*view);
        const QString path = QDir::current().absoluteFilePath(QString::fromStdString(file));
        if (view->grab().save(path)) {
            picture.path = path.toStdString();
        } else {
            ADD_FAILURE() << "the picture could not be saved: " << file;
        }
        if (auto* cancel = dynamic_cast<QPushButton*>(view->WidgetOf(ui::IDCANCEL))) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        if (view->isVisible()) {
            view->done(-1);
        }
    });
    picture.end = dialog.DoModal();
    return picture;
}

inline Picture PictureOf(ui::Dialog& dialog, const std::string& file) {
    return PictureOf(dialog, file, [](ui::qt::DialogView&) {});
}

}  // namespace qy::cfg::testing
