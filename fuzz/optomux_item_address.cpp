// Optomux item addresses ("16:3", "0:00FF:1") with the item check and the dialog's correction.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

// Splits arbitrary text into item fields and checks them against a drawn device type. The masks
// are computed only for a position the check accepts, and a successful correction must yield
// fields that the same check accepts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::optomux;
    FuzzedDataProvider input(data, size);
    const std::int16_t deviceType = input.ConsumeIntegralInRange<std::int16_t>(-1, 3);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const ItemFields fields = SplitItemAddress(text);
    FindModule(fields.moduleType, fields.optionOn);
    if (CheckOptomuxItemSettings(deviceType, fields.moduleType, fields.position) == 0) {
        PositionMask(fields.position);
        HexMask(fields.position);
    }
    // The correction works on these copies, so the split fields stay as they were.
    std::int32_t moduleType = fields.moduleType;
    std::string position = fields.position;
    if (CorrectOptomuxItemSettings(deviceType, moduleType, position) == 0 &&
        CheckOptomuxItemSettings(deviceType, moduleType, position) != 0) {
        qy::fuzz::Violated();  // a corrected item the check still refuses
    }
    return 0;
}
