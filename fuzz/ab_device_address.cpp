// Allen-Bradley device address texts: the PLC type of the third field, unchanged by the driver index the
// server appends.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    FuzzedDataProvider input(data, size);
    const LONG driver = input.ConsumeIntegralInRange<LONG>(-1, 15);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const LONG plc = ParsePLCType(text);
    if (plc < kPlcUnknown || plc > kSlc500) qy::fuzz::Violated();
    if (ParsePLCType(DeviceAddressWithDriver(text, driver)) != plc) qy::fuzz::Violated();
    return 0;
}
