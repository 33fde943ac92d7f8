// Host Link item addresses ("DM:100", "IR:10:5", "TC:3") and the item check over their fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <string_view>

#include "fuzz/reply_stream.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"

// Splits arbitrary text into address fields and puts them through the item check with a drawn type
// name and count. No result is compared, so a run looks for crashes and sanitizer reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::hostlink;
    static constexpr std::array<std::string_view, 5> kTypeNames{"VT_UI2", "VT_I2", "VT_BOOL", "VT_R8", ""};
    FuzzedDataProvider input(data, size);
    const std::string_view typeName = input.PickValueInArray(kTypeNames);
    // Starts below zero, so negative and zero counts reach the check too.
    const long count = input.ConsumeIntegralInRange<long>(-2, 10001);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const ItemFields fields = SplitItemAddress(text);
    CheckOmronItemSettings(fields.word, fields.bit, fields.area, typeName, count, 0);
    if (const auto area = FindArea(fields.area)) {
        // Both calls need an Area, so they run only when FindArea recognises the field.
        InfoOf(*area);
        KindOf(*area, VT_BOOL);
    }
    return 0;
}
