// Modbus item addresses ("4:100", "B:4:7", ...) with the type, count and register width a device gives them.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "framework/base/status_error.h"
#include "fuzz/reply_stream.h"
#include "servers/serial/modbus/modbus_item.h"
#include "servers/serial/modbus/modbus_request.h"

namespace {

// VT_EMPTY is among them so that an item with no type given is drawn as well.
constexpr std::array<VARTYPE, 12> kTypes{VT_EMPTY, VT_BOOL, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,
                                         VT_R4,    VT_R8,   VT_BSTR, VT_I8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::modbus;
    FuzzedDataProvider input(data, size);
    const VARTYPE vt = input.PickValueInArray(kTypes);
    // Runs past 65535, so counts that do not fit in 16 bits occur.
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 70000);
    const DWORD registerWidth = input.ConsumeBool() ? 4 : 2;
    const DWORD byteLimit = input.ConsumeIntegralInRange<DWORD>(0, 300);
    const std::string text = input.ConsumeRemainingBytesAsString();

    VARTYPE checkedType = 0;
    WORD access = 0;
    // Stands outside the try: an exception from this check, even a StatusError, ends the run as a
    // failure.
    CheckModbusItem("Device", text, count, checkedType, access);
    try {
        // The limit callback ignores its argument and gives the one drawn limit, which may be 0.
        // Only a StatusError counts as a refusal; another exception type would escape the handler.
        const ModbusItemInfo item =
            ParseModbusItem(text, vt, count, registerWidth, [byteLimit](DWORD) { return byteLimit; });
        const ModbusRequest read = ItemReadRequest(item, 1);
        if (read.frame.size() < 4) qy::fuzz::Violated();
        // The payload is sized from the item's own byteCount, so the request gets as much data as
        // the item covers.
        if (item.IsWritable()) ItemWriteRequest(item, 1, Bytes(item.byteCount));
    } catch (const qy::StatusError&) {
        // A refused item is the expected outcome for most texts.
    }
    return 0;
}
