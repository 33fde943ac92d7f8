/*
 * Drives a record dialog from opening to its result code, leaving the row's keys and fields to
 * virtual hooks. Opening fills the controls from the row; OK runs the exchange, the checks, the
 * create or rename and then the field writes, and a failure in one of these leaves the dialog
 * open. The result starts as OK and changes on the unreadable and cancelled paths, so a caller
 * must read it together with the end code of the modal run.
 */
#include "config/framework/dialog/record_dialog.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/com/dispatch_driver.h"
#include "platform/ui/control_label.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/ui_services.h"

namespace qy::cfg {

RecordDialog::RecordDialog(ui::DialogTemplate t, const DialogLibrary& library, const IManager& manager,
                           bool newRecord)
    : ui::Dialog(std::move(t), library.strings), library_(library), manager_(manager), newRecord_(newRecord) {}

BOOL RecordDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    try {
        FillLists();
        if (!newRecord_) {
            ReadRecord();
        }
        UpdateData(FALSE);
        SelectListEntries();
    } catch (...) {
        // Nothing was shown yet and nothing may be written: the entry point reports 3.
        result_ = kDialogUnreadable;
        // Goes straight to EndDialog rather than through OnCancel, which would overwrite the 3
        // with 5.
        EndDialog(ui::IDCANCEL);
        return FALSE;
    }
    CreateToolTips();
    return TRUE;
}

void RecordDialog::CreateToolTips() {
    tooltips_.Create(*this);
    tooltips_.Activate(TRUE);
    for (const DialogTool& tool : Tools()) {
        tooltips_.AddTool(tool.control, library_.strings != nullptr ? library_.strings->Load(tool.text) : std::string());
    }
}

void RecordDialog::Report(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const DispatchException& error) {
        ui::ReportError(error, ui::MB_ICONEXCLAMATION, this);
    } catch (const OleException& error) {
        ui::ReportError(error, ui::MB_ICONEXCLAMATION, this);
    } catch (const std::bad_alloc& error) {
        ui::ReportError(error, ui::MB_ICONEXCLAMATION, this);
    } catch (...) {
        // Not the class library's: no message.
    }
}

bool RecordDialog::CreateOrRename() {
    try {
        newRecord_ ? CreateRecord() : RenameRecord();
        return true;
    } catch (...) {
        Report(std::current_exception());
        return false;
    }
}

void RecordDialog::OnOK() {
    // The order matters: CreateOrRename comes last, so a refused field leaves no new row behind.
    if (!UpdateData(TRUE) || !CheckFields() || !CreateOrRename()) {
        return;
    }
    std::exception_ptr failure;
    try {
        manager_.BeginTrans();
        WriteFields();
        manager_.CommitTrans();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Undone before anything is shown: a modal message must not keep the database locked.
        try {
            // Also runs when BeginTrans itself failed; an error from the rollback is swallowed so
            // that the first failure is the one reported.
            manager_.Rollback();
        } catch (...) {
        }
        if (newRecord_) {
            try {
                // The row was created before BeginTrans, so the rollback does not cover it; left
                // behind, it would meet the next OK, which creates again because newRecord_ stays
                // true.
                DeleteCreatedRecord();
            } catch (...) {
            }
        }
        Report(failure);
        return;
    }
    Committed();
    EndDialog(ui::IDOK);
}

std::string RecordDialog::FieldLabel(int control) const {
    return ui::FieldName(ui::ControlLabelText(*this, control));
}

bool RecordDialog::RefuseField(int control, const std::string& text, UINT type) {
    MessageBox(text, type);
    GotoDlgCtrl(control);
    // A control that is not an edit field gets just the focus; 0 to -1 selects the whole text.
    if (auto* edit = dynamic_cast<ui::EditControl*>(FindControl(control))) edit->SetSel(0, -1);
    return false;
}

bool RecordDialog::RefuseField(int control, UINT text, UINT type) {
    return RefuseField(control, library_.strings != nullptr ? library_.strings->Load(text) : std::string(), type);
}

bool RecordDialog::NameGiven(int control, const std::string& name, UINT text, UINT type) {
    if (!name.empty()) return true;
    if (text != 0) return RefuseField(control, text, type);
    return RefuseField(control, "A name must be specified in the \"" + FieldLabel(control) + "\" field.", type);
}

void RecordDialog::OnCancel() {
    ui::Dialog::OnCancel();
    result_ = kDialogCancelled;
}

BOOL RecordDialog::PreTranslateMessage(const ui::Message& message) {
    // Tooltips see the message before the base class, which may consume it.
    tooltips_.RelayEvent(message);
    return ui::Dialog::PreTranslateMessage(message);
}

BOOL RecordDialog::OnHelpInfo(const ui::HelpInfo& info) {
    if (info.contextId == 0 || library_.helpFile.empty()) {
        // A library without a help file has no pop-ups.
        return ui::Dialog::OnHelpInfo(info);
    }
    // The low 16 bits are the control number: 0x000103E9 gives 1001, which HelpTopic may map to
    // another control's topic.
    const int topic = HelpTopic(LOWORD(info.contextId));
    ui::Services().WinHelp(this, library_.helpFile, ui::HELP_CONTEXTPOPUP, static_cast<DWORD>(topic));
    return TRUE;
}

}  // namespace qy::cfg
