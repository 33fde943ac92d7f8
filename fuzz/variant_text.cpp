// Text in a BSTR VARIANT converted to every type a VARIANT can take, and each result back to text.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "fuzz/reply_stream.h"
#include "platform/com/oleauto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<VARTYPE, 17> kTypes{VT_EMPTY, VT_NULL, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,
                                                    VT_I8,    VT_UI8,  VT_INT, VT_UINT, VT_R4, VT_R8, VT_BOOL,
                                                    VT_DATE, VT_CY};
    // Becomes UTF-16 first, because a BSTR holds wide characters.
    const std::u16string text = qy::Utf8ToUtf16(qy::fuzz::AsText(data, size));
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The length is passed explicitly, so a NUL inside the text stays part of the BSTR instead of
    // ending it.
    source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    for (const VARTYPE vt : kTypes) {
        VARIANT value;
        VariantInit(&value);
        // A refused conversion is no finding. The result goes to a separate VARIANT, so source
        // stays a BSTR for the next type.
        if (VariantChangeType(&value, &source, 0, vt) == S_OK) {
            VARIANT back;
            VariantInit(&back);
            VariantChangeType(&back, &value, 0, VT_BSTR);
            VariantClear(&back);
        }
        // Also valid after a refusal, since VariantInit made value a proper empty VARIANT.
        VariantClear(&value);
    }
    VariantClear(&source);
    return 0;
}
