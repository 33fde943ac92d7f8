#include "platform/ui/qt/qt_services.h"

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

}  // namespace

int QtServices::MessageBox(const Dialog*, const std::string& text, const std::string& caption, UINT type) {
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
    if (!dialog.Create()) {
        return dialog.EndCode();
    }
    DialogView view(dialog, QApplication::activeWindow());
    return view.Run();
}

}  // namespace qy::ui::qt
