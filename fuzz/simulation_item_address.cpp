// The simulation server's item strings ("SINE:2:4000", "INT32:12") for each native type and count.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "framework/base/status_error.h"
#include "fuzz/reply_stream.h"
#include "servers/serial/yarrock/item_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::yarrock;
    static constexpr std::array<VARTYPE, 8> kTypes{VT_EMPTY, VT_ERROR, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_UI1};
    FuzzedDataProvider input(data, size);
    const VARTYPE vt = input.PickValueInArray(kTypes);
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 2);
    std::string text = input.ConsumeRemainingBytesAsString();

    VARTYPE type = 0;
    WORD access = 0;
    CheckItem(text, count, type, access);
    try {
        ParseItem(text, count, vt);
    } catch (const qy::StatusError&) {
        // Refusal is the expected outcome for most texts.
    }
    return 0;
}
