#pragma once
// VARIANTs of one value, as the configuration database's property writes take them: a text (BSTR), a
// 32-bit integer (VT_I4) and a double (VT_R8).
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/dispatch_driver.h"

namespace qy {

inline ComVariant TextVariant(const std::string& text) {
    ComVariant v;
    DispatchArg<std::string>::Write(text, *v.Receive());
    return v;
}

inline ComVariant LongVariant(LONG value) {
    ComVariant v;
    v.get().vt = VT_I4;
    v.get().lVal = value;
    return v;
}

inline ComVariant RealVariant(double value) {
    ComVariant v;
    v.get().vt = VT_R8;
    v.get().dblVal = value;
    return v;
}

}  // namespace qy
