#pragma once
// The base of every configuration dialog: a modal dialog that edits one row of the configuration database,
// built for a new record or for an existing one, with the result code the configuration API's entry points
// read after it ends:
//   0  the dialog ended with OK (the row is written);
//   3  the existing record could not be read when the dialog opened (it closed at once, nothing written);
//   5  the dialog was cancelled (nothing written).
//
// OnInitDialog fills the lists, reads an existing record (any failure there gives 3; a row that cannot be
// selected is such a failure, so nothing is ever read from, or later written to, another row), exchanges the
// fields into the controls and gives each data control its tooltip. OnOK reads and checks the controls,
// then creates the new row (or renames the existing one) outside the transaction, then writes the fields in
// one transaction. When the transaction fails it is rolled back and a row this OnOK created is deleted
// before any message is shown, so no modal box holds the database's write lock; the dialog stays open.
// Failures of the class library or the database (dispatch, OLE and memory errors) are reported with their
// own text and the exclamation icon, others silently. F1 or the caption's help button over a data control
// opens the library's help file (if it has one) as a pop-up of the control's topic.
//
// A concrete dialog gives its template, library and hooks; it runs on the thread that called the entry
// point, with the library-wide database objects, which the configuration utility calls one at a time.
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "config/framework/dialog_entry.h"
#include "framework/configload/configdb/imanager.h"
#include "platform/ui/dialog.h"
#include "platform/ui/string_table.h"
#include "platform/ui/tooltip.h"

namespace qy::cfg {

// What a configuration library's dialogs share: the server's name (the server key of the library's device and
// item rows, the type of its resource rows), the help file and the string table. Lives as long as the library.
struct DialogLibrary {
    std::string serverName;
    std::string helpFile;
    const ui::StringTable* strings = nullptr;
};

// A tooltip: the control and the string-table number of its text.
struct DialogTool {
    int control;
    UINT text;
};

inline constexpr LONG kDialogOk = 0;
inline constexpr LONG kDialogUnreadable = 3;
inline constexpr LONG kDialogCancelled = 5;

class RecordDialog : public ui::Dialog {
public:
    LONG Result() const { return result_; }
    bool IsNewRecord() const { return newRecord_; }
    // After OK: the record's name (an item's device and main fields too) as the entry point hands them back.
    virtual void CopyOut(RecordDialogRequest& request) const = 0;

protected:
    // newRecord FALSE: the concrete constructor puts the record's names into its name fields.
    RecordDialog(ui::DialogTemplate t, const DialogLibrary& library, const IManager& manager, bool newRecord);

    // The lists the template does not carry.
    virtual void FillLists() {}
    // Selects the existing row (create FALSE) by the record's keys and reads it into the fields; throws when
    // it cannot.
    virtual void ReadRecord() = 0;
    // After the fields went to the controls: selects the list entries that match them.
    virtual void SelectListEntries() {}
    // The dialog's own checks after the exchange; each failure shows its message and returns false.
    virtual bool CheckFields() { return true; }
    // Creates the new row by the keys in the name fields (Select with create TRUE).
    virtual void CreateRecord() = 0;
    // Gives the row selected by ReadRecord the name in the name field, also when it did not change. A dialog
    // whose handlers select other rows of the same wrapper (a scan of the server's records) selects the
    // record again by the keys it was opened with first, so the name never goes to another row.
    virtual void RenameRecord() = 0;
    // The property writes, inside the transaction, in the dialog's order.
    virtual void WriteFields() = 0;
    // After the transaction committed, before the dialog ends with OK: what the library keeps beside the row.
    // The row stays written whatever happens here; a failure is the dialog's own to report.
    virtual void Committed() {}
    // Deletes the row CreateRecord made, by the same keys.
    virtual void DeleteCreatedRecord() = 0;
    virtual std::vector<DialogTool> Tools() const { return {}; }
    // The help topic of a control (a dialog may send a group's buttons to its first).
    virtual int HelpTopic(int control) const { return control; }

    // The label the template places beside the control ("Device Name" of "Device Name:"), or a button's own
    // text; empty when it has none. Refusals name the field by it.
    std::string FieldLabel(int control) const;
    // A refusal of the field: the message box (its text should name the field), then the focus on the field
    // with its text selected, as the data exchange does with its own refusals. Always false.
    bool RefuseField(int control, const std::string& text, UINT type = ui::MB_ICONEXCLAMATION);
    bool RefuseField(int control, UINT text, UINT type = ui::MB_ICONEXCLAMATION);
    // An empty name field is refused: with the library's text for it (`text`, when not 0), else with
    // "A name must be specified in the "<label>" field."; the server cannot load a record without a name.
    bool NameGiven(int control, const std::string& name, UINT text = 0, UINT type = ui::MB_ICONEXCLAMATION);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(const ui::Message& message) override;
    BOOL OnHelpInfo(const ui::HelpInfo& info) override;

    const DialogLibrary& library_;
    const IManager& manager_;

private:
    void CreateToolTips();
    bool CreateOrRename();
    void Report(const std::exception_ptr& failure) const;

    bool newRecord_;
    LONG result_ = kDialogOk;
    ui::ToolTipCtrl tooltips_;
};

}  // namespace qy::cfg
