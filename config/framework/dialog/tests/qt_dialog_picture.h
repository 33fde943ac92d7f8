#pragma once
// The picture of a configuration dialog in the window view under Qt's offscreen platform: the dialog runs
// modally through the installed Qt services, its window is saved as a PNG in the working folder (the test's
// build folder) and it is cancelled. Include after offscreen_qt.h, with the offscreen application started
// and the Qt services installed.
#include <string>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/dialog_view.h"

namespace qy::cfg::testing {

struct Picture {
    std::string path;  // empty when it could not be saved
    int end = 0;       // the modal run's end code
};

inline Picture PictureOf(ui::Dialog& dialog, const std::string& file) {
    Picture picture;
    QTimer::singleShot(0, [&] {
        ui::qt::DialogView* view = ui::testing::ShownView();
        if (view == nullptr) {
            ADD_FAILURE() << "no view shown for " << file;
            return;
        }
        const QString path = QDir::current().absoluteFilePath(QString::fromStdString(file));
        if (view->grab().save(path)) picture.path = path.toStdString();
        auto* cancel = dynamic_cast<QPushButton*>(view->WidgetOf(ui::IDCANCEL));
        if (cancel != nullptr) QTest::mouseClick(cancel, Qt::LeftButton);
        if (view->isVisible()) view->done(-1);
    });
    picture.end = dialog.DoModal();
    return picture;
}

}  // namespace qy::cfg::testing
