#pragma once
// Exchange of a dialog's fields with its controls (DoDataExchange): to the controls (UpdateData(FALSE)) or
// back with validation (UpdateData(TRUE)). A value that is refused (not a number, out of its range, too
// long) shows the class library's message, puts the focus on the control (an edit gets its text selected)
// and throws DataExchangeRefused, which UpdateData turns into FALSE. The validators (DDV_*) check the value
// of the exchange just before them, and only when saving; DDV_MaxChars also limits the edit on loading.
#include <stdexcept>
#include <string>

#include "platform/ui/ui_constants.h"

namespace qy::ui {

class Dialog;

class DataExchangeRefused : public std::exception {
public:
    const char* what() const noexcept override { return "a value of the dialog was refused"; }
};

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}

    bool Saving() const { return save_; }
    Dialog& Owner() const { return dialog_; }
    // The control the next validator refers to.
    void Prepare(int id) { last_ = id; }
    int LastControl() const { return last_; }
    // Shows the message, focuses the last control and throws DataExchangeRefused.
    [[noreturn]] void Fail(const std::string& message);

private:
    Dialog& dialog_;
    bool save_;
    int last_ = 0;
};

// Edits.
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, unsigned& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDV_MaxChars(DataExchange& dx, const std::string& value, int count);
void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum);

// Drop lists: the selected index (-1 for none), or the selected entry's text (loading selects the first entry
// that begins with it, or leaves the selection when none does).
void DDX_CBIndex(DataExchange& dx, int id, int& index);
void DDX_CBString(DataExchange& dx, int id, std::string& value);
// As DDX_CBString, but loading selects only an entry equal to the text.
void DDX_CBStringExact(DataExchange& dx, int id, std::string& value);

// Buttons: a check box's state (0 or 1); a radio group's checked index (-1 for none), id being its first.
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_Radio(DataExchange& dx, int id, int& value);

// The class library's texts of the refusals (the libraries' string tables have none).
std::string NumberExpectedText(bool whole);
std::string RangeText(const std::string& minimum, const std::string& maximum, bool whole);
std::string MaxCharsText(int count);

}  // namespace qy::ui
