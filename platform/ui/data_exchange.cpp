/*
 * Moves values between a dialog's fields and its controls, one call per value, in the direction
 * Saving() gives. Loading writes the field into the control; saving reads the control, parses the
 * text where the field is a number, and assigns the field only once that has worked. A refused
 * value goes to Fail, whose exception leaves DoDataExchange at once, so later exchanges do not run
 * while fields saved earlier keep their new values. Fail and DDV_MaxChars find their control
 * through the id last given to Prepare, so a validator has to follow its own exchange directly.
 */
#include "platform/ui/data_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/ui/dialog.h"

namespace qy::ui {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whole text as one number, with blanks around it allowed; false on anything else or an overflow.
bool ParseLong(const std::string& text, long long& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    out = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    while (IsSpace(*end)) {
        ++end;
    }
    // Anything left after the blanks refuses the text: "12 " passes, "12a" does not.
    return *end == '\0';
}

bool ParseDouble(const std::string& text, double& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    while (IsSpace(*end)) {
        ++end;
    }
    return *end == '\0';
}

// Fifteen significant digits keep decimal input readable: 0.1 comes out as "0.1", where seventeen
// digits would give 0.10000000000000001.
std::string DoubleText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Prepare comes before the read so that a failed parse in the caller puts the focus on this
// control.
std::string EditText(DataExchange& dx, int id) {
    dx.Prepare(id);
    return dx.Owner().Item(id).GetWindowText();
}

template <class T>
void IntegerExchange(DataExchange& dx, int id, T& value) {
    if (!dx.Saving()) {
        dx.Owner().Item(id).SetWindowText(std::to_string(value));
        return;
    }
    const std::string text = EditText(dx, id);
    long long number = 0;
    // The number is compared as a long long before it is narrowed, so with a 32-bit unsigned
    // 4294967296 is refused instead of becoming 0. "-5" fails the minimum, but "-0" parses to 0
    // and passes both limits; only the search for '-' refuses it.
    const bool isUnsigned = !std::numeric_limits<T>::is_signed;
    // An unsigned field takes no sign at all (a minus would wrap round).
    if (!ParseLong(text, number) || number < static_cast<long long>(std::numeric_limits<T>::min()) ||
        number > static_cast<long long>(std::numeric_limits<T>::max()) ||
        (isUnsigned && text.find('-') != std::string::npos)) {
        dx.Fail(NumberExpectedText(true));
    }
    // Reached only with a number that fits, since Fail does not return; a refusal leaves the field
    // as it was.
    value = static_cast<T>(number);
}

void ComboExchange(DataExchange& dx, int id, std::string& value, bool exact) {
    ComboBox& combo = dx.Owner().Combo(id);
    dx.Prepare(id);
    if (dx.Saving()) {
        value = combo.GetWindowText();
        return;
    }
    // Both searches start from the top, so the first match wins. By prefix, "COM1" also matches an
    // entry "COM10" that stands before it; the exact search passes over that one.
    const int found = exact ? combo.FindStringExact(-1, value) : combo.FindString(-1, value);
    if (found != CB_ERR) {
        combo.SetCurSel(found);
    }
}

}  // namespace

void DataExchange::Fail(const std::string& message) {
    dialog_.MessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    if (last_ != 0) {
        dialog_.GotoDlgCtrl(last_);
        // GotoDlgCtrl selects an edit's text only when the focus really moves, so an edit that
        // already had the focus needs the selection made here.
        if (auto* edit = dynamic_cast<EditControl*>(dialog_.FindControl(last_))) {
            edit->SetSel(0, -1);
        }
    }
    throw DataExchangeRefused();
}

std::string NumberExpectedText(bool whole) { return whole ? "Enter a whole number." : "Enter a number."; }

std::string RangeText(const std::string& minimum, const std::string& maximum, bool whole) {
    return std::string(whole ? "Enter a whole number" : "Enter a number") + " from " + minimum + " to " + maximum + ".";
}

std::string MaxCharsText(int count) { return "Enter no more than " + std::to_string(count) + " characters."; }

// Unlike the numeric overloads, this one calls Prepare when loading too, which DDV_MaxChars needs
// to find the edit whose length it limits.
void DDX_Text(DataExchange& dx, int id, std::string& value) {
    if (dx.Saving()) {
        value = EditText(dx, id);
    } else {
        dx.Prepare(id);
        dx.Owner().Item(id).SetWindowText(value);
    }
}

void DDX_Text(DataExchange& dx, int id, int& value) { IntegerExchange(dx, id, value); }
void DDX_Text(DataExchange& dx, int id, unsigned& value) { IntegerExchange(dx, id, value); }

void DDX_Text(DataExchange& dx, int id, double& value) {
    if (!dx.Saving()) {
        dx.Owner().Item(id).SetWindowText(DoubleText(value));
        return;
    }
    double number = 0;
    if (!ParseDouble(EditText(dx, id), number)) {
        dx.Fail(NumberExpectedText(false));
    }
    value = number;
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, int count) {
    if (!dx.Saving()) {
        // A last control that is missing or is not an edit is passed over, and no limit is set.
        if (auto* edit = dynamic_cast<EditControl*>(dx.Owner().FindControl(dx.LastControl()))) {
            edit->SetLimitText(static_cast<std::size_t>(count));
        }
        return;
    }
    if (value.size() > static_cast<std::size_t>(count)) {
        dx.Fail(MaxCharsText(count));
    }
}

// Both limits are inclusive, and loading checks nothing. For whole numbers from 1 to 99 the value
// 99 passes, and 100 is refused with "Enter a whole number from 1 to 99."
template <class T>
void MinMax(DataExchange& dx, T value, T minimum, T maximum) {
    constexpr bool whole = std::numeric_limits<T>::is_integer;
    // Written so that a NaN is out of every range.
    if (dx.Saving() && !(value >= minimum && value <= maximum)) {
        dx.Fail(whole ? RangeText(std::to_string(minimum), std::to_string(maximum), true)
                      : RangeText(DoubleText(minimum), DoubleText(maximum), false));
    }
}

void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum) { MinMax(dx, value, minimum, maximum); }

void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum) {
    MinMax(dx, value, minimum, maximum);
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
    MinMax(dx, value, minimum, maximum);
}

void DDX_CBIndex(DataExchange& dx, int id, int& index) {
    ComboBox& combo = dx.Owner().Combo(id);
    dx.Prepare(id);
    if (dx.Saving()) {
        index = combo.GetCurSel();
    } else {
        combo.SetCurSel(index);
    }
}

void DDX_CBString(DataExchange& dx, int id, std::string& value) { ComboExchange(dx, id, value, false); }
void DDX_CBStringExact(DataExchange& dx, int id, std::string& value) { ComboExchange(dx, id, value, true); }

void DDX_Check(DataExchange& dx, int id, int& value) {
    Button& button = dx.Owner().ButtonAt(id);
    dx.Prepare(id);
    if (dx.Saving()) {
        value = button.GetCheck();
    } else {
        button.SetCheck(value);
    }
}

// The value is a position among the group's radio buttons, not a control id. An id the dialog does
// not know gives an empty group, so saving yields -1 and loading changes nothing.
void DDX_Radio(DataExchange& dx, int id, int& value) {
    const std::vector<Button*> group = dx.Owner().RadioGroup(id);
    dx.Prepare(id);
    if (dx.Saving()) {
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->GetCheck() == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    // Each button is set explicitly, so the old choice is cleared as well: value 1 in a group of
    // three checks the second and unchecks the others, and -1 unchecks all three.
    for (std::size_t i = 0; i < group.size(); ++i) {
        group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
}

}  // namespace qy::ui
