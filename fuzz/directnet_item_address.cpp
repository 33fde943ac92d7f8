// DirectNET item addresses in both forms ("V:2000", the native "31:1025") for each family.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/hollend/protocol/directnet_item.h"

// Builds one item from the input, with whatever the numeric fields leave over as its address, then
// runs the layout parser and the address helpers on it. An accepted layout must cover at least one
// byte; the other calls have their results ignored and are made for crashes alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::dnet;
    static constexpr std::array<VARTYPE, 6> kTypes{VT_BOOL, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_R4};
    FuzzedDataProvider input(data, size);
    ItemInput item;
    item.family = static_cast<Family>(input.ConsumeIntegralInRange(0, 3));
    item.slave = input.ConsumeIntegralInRange<long>(-1, 0xE0);
    item.nativeType = input.PickValueInArray(kTypes);
    // Drawn apart from nativeType, so mismatched pairs such as VT_R4 with size 1 occur too.
    item.elementSize = input.ConsumeIntegralInRange<DWORD>(0, 4);
    // Goes past 65535, so counts too large for 16 bits are tried as well.
    item.count = input.ConsumeIntegralInRange<DWORD>(0, 70000);
    item.address = input.ConsumeRemainingBytesAsString();

    ItemLayout layout;
    if (ParseItem(item, layout) == 0) {
        if (layout.byteCount == 0) qy::fuzz::Violated();
        layout.BytePosition();
    }
    std::string area;
    std::uint16_t octal = 0;
    SplitAreaAddress(item.address, area, octal);
    VARTYPE working = item.nativeType;
    TranslateDirectNETAddress(item.family, item.address, area, working);
    IsNativeForm(item.address);
    return 0;
}
