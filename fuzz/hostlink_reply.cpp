// A Host Link controller's answers to the monitor-mode set-up, a read of each kind and a write.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/baskel/protocol/hostlink_frames.h"
#include "servers/serial/baskel/protocol/hostlink_transfer.h"

namespace {

using namespace qy::hostlink;

using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

// Plays the drawn bytes as the controller's side of one exchange: what 0 is the set-up, 1 a read,
// 2 a write. The outcome is not compared with anything here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int what = input.ConsumeIntegralInRange(0, 2);
    // The cast takes the number as it is, so these bounds decide which Area values can occur.
    const Area area = static_cast<Area>(input.ConsumeIntegralInRange<int>(0, 6));
    const ItemKind kind = static_cast<ItemKind>(input.ConsumeIntegralInRange<int>(0, 2));
    const std::size_t elements = input.ConsumeIntegralInRange<std::size_t>(1, 200);
    const int bit = input.ConsumeIntegralInRange(0, 15);
    const bool wholeWord = input.ConsumeBool();
    // Drawn last because it empties the provider; a value drawn after it would no longer vary.
    const std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();

    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    if (what == 0) {
        Prepare(line, 0, true);
    } else if (what == 1) {
        const std::string command = ReadCommand(0, area, 0, static_cast<long>(elements));
        // Sized from the same number as the command: 3 elements ask for 3 and leave room for 3.
        std::vector<std::uint16_t> out(elements);
        ReadTransfer(line, ReadRequest{0, area, kind, command, elements, bit, wholeWord}, out);
    } else {
        WriteTransfer(line, 0, "WD", {"@00WD0000", "0001", "0002"});
    }
    return 0;
}
