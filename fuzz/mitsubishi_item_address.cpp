// Mitsubishi item addresses ("0:X0010", "10:CN0200") and the item check, with and without its repair.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"

// Parses arbitrary text as an item address, then runs the item check twice over the same settings,
// once without and once with repair. Model, count, rate and types are drawn apart from the
// address, so mismatched combinations occur.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::mitsubishi;
    static constexpr std::array<VARTYPE, 5> kTypes{VT_BOOL, VT_I2, VT_I4, VT_R4, VT_BSTR};
    FuzzedDataProvider input(data, size);
    ItemSettings item;
    item.model = input.ConsumeRandomLengthString(16);
    item.count = input.ConsumeIntegralInRange<long>(-1, 300);
    item.rate = input.ConsumeFloatingPoint<double>();
    item.typeName = input.ConsumeRandomLengthString(16);
    item.vt = input.PickValueInArray(kTypes);
    const std::string text = input.ConsumeRemainingBytesAsString();

    MitsubishiAddress address;
    if (ParseMitsubishiAddress(text, address) == 0) {
        // An address that parses must take exactly five characters on the wire.
        if (WireAddress(address.type, address.address).size() != 5) qy::fuzz::Violated();
        FormatMitsubishiAddress(address.type, address.address);
        item.type = address.type;
        item.address = address.address;
    }
    // Copied before either check, so both start from the same settings. After a failed parse,
    // these hold the default type and address.
    ItemSettings repaired = item;
    CheckMitsubishiItemSettings(item, false);
    CheckMitsubishiItemSettings(repaired, true);
    return 0;
}
