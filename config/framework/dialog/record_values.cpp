/*
 * Converts between the rows' VARIANT values and the text, numbers and bytes the dialogs work with.
 */
#include "config/framework/dialog/record_values.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "config/framework/config_api.h"
#include "config/framework/query_rows.h"
#include "framework/configload/configdb/settings_value.h"

namespace qy::cfg {

// Stops the build if the name limit and the API's buffer size, NUL included, drift apart.
static_assert(kMaxRecordName == static_cast<int>(kConfigNameBufferSize) - 1);

static_assert(kMaxRecordName == static_cast<int>(kConfigNameBufferSize) - 1);

ComVariant TextVariant(const std::string& text) {
    ComVariant value;
    // A failed write is thrown as memory exhaustion, a type RecordDialog::Report shows to the
    // person.
    if (FAILED(DispatchArg<std::string>::Write(text, *value.Receive()))) {
        throw std::bad_alloc();
    }
    return value;
}

ComVariant LongVariant(LONG number) {
    ComVariant value;
    value.Receive()->vt = VT_I4;
    value.get().lVal = number;
    return value;
}

ComVariant DoubleVariant(double number) {
    ComVariant value;
    value.Receive()->vt = VT_R8;
    value.get().dblVal = number;
    return value;
}

std::optional<std::vector<BYTE>> SettingsBytes(const VARIANT& settings) {
    // The tests run left to right, so the dimension is asked of a non-null array.
    if (settings.vt != (VT_ARRAY | VT_UI1) || settings.parray == nullptr || SafeArrayGetDim(settings.parray) != 1) {
        return std::nullopt;
    }
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(settings.parray, 1, &lower);
    SafeArrayGetUBound(settings.parray, 1, &upper);
    std::vector<BYTE> bytes;
    // An empty array yields an empty vector, distinct from the nullopt for a value of another
    // kind.
    if (upper < lower) {
        return bytes;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(settings.parray, &data))) {
        return std::nullopt;
    }
    const auto* first = static_cast<const BYTE*>(data);
    // Both bounds are inclusive, so 0 to 3 gives 4 bytes; subtracting as size_t keeps a wide LONG
    // range from overflowing.
    bytes.assign(first, first + (static_cast<std::size_t>(upper) - static_cast<std::size_t>(lower) + 1));
    SafeArrayUnaccessData(settings.parray);
    return bytes;
}

DWORD LeadingDigits(const std::string& text) {
    DWORD value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const DWORD digit = static_cast<DWORD>(c - '0');
        // Tested before multiplying: with 429496729 read, a 5 fits and gives 4294967295, while a 6
        // stops the loop and 429496729 is returned.
        if (value > (std::numeric_limits<DWORD>::max() - digit) / 10) break;
        value = value * 10 + digit;
    }
    return value;
}

std::string SettingsText(const VARIANT& settings) { return SettingsValueText(settings).value_or(std::string()); }

}  // namespace qy::cfg
