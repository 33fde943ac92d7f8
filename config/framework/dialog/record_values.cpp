#include "config/framework/dialog/record_values.h"

#include <algorithm>

#include "framework/configload/configdb/settings_value.h"
#include "platform/com/oleauto.h"

namespace qy::cfg {

ComVariant TextValue(const std::string& text) {
    ComVariant value;
    DispatchArg<std::string>::Write(text, *value.Receive());
    return value;
}

ComVariant RealValue(double number) {
    ComVariant value;
    value.get().vt = VT_R8;
    value.get().dblVal = number;
    return value;
}

ComVariant LongValue(LONG number) {
    ComVariant value;
    value.get().vt = VT_I4;
    value.get().lVal = number;
    return value;
}

std::optional<std::vector<BYTE>> SettingsBytes(const VARIANT& settings) {
    if ((settings.vt & VT_ARRAY) == 0 || settings.parray == nullptr || SafeArrayGetDim(settings.parray) != 1) {
        return std::nullopt;
    }
    SAFEARRAY* array = settings.parray;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return std::nullopt;
    }
    const UINT elementSize = SafeArrayGetElemsize(array);
    std::vector<BYTE> bytes;
    void* data = nullptr;
    if (upper < lower || elementSize == 0) {
        return bytes;
    }
    if (FAILED(SafeArrayAccessData(array, &data)) || data == nullptr) {
        return std::nullopt;
    }
    const auto* first = static_cast<const BYTE*>(data);
    bytes.assign(first, first + static_cast<std::size_t>(upper - lower + 1) * elementSize);
    SafeArrayUnaccessData(array);
    return bytes;
}

std::string SettingsText(const VARIANT& settings) { return SettingsValueText(settings).value_or(std::string()); }

}  // namespace qy::cfg
