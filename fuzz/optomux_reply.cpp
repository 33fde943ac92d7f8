// An Optomux unit's answers: acknowledgements, a read reply of each module type (ordinary and batch) and
// the position configuration after a power-up clear.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/velbrin/protocol/optomux_frames.h"
#include "servers/serial/velbrin/protocol/optomux_transaction.h"

namespace {

using namespace qy::optomux;

using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

// Feeds the drawn bytes to one exchange, picked by what: 0 a read, 1 a write, 2 the position
// configuration. The reply parser then gets the same bytes directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int what = input.ConsumeIntegralInRange(0, 2);
    const std::int32_t moduleType = input.ConsumeIntegralInRange<std::int32_t>(-1, 42);
    const WORD mask = input.ConsumeIntegral<WORD>();
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 16);
    const bool batch = input.ConsumeBool();
    // Drawn apart from the module type and count, so the length read may not suit what the parser
    // expects.
    const std::size_t dataLength = input.ConsumeIntegralInRange<std::size_t>(0, 80);
    const std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();

    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    if (what == 0) {
        // The callback hands the parser's status to the transaction, so the verdict on the
        // characters comes from ParseReply.
        ReadTransaction(line, ">FFR00\r", dataLength, [&](std::string_view chars) {
            return ParseReply(moduleType, mask, count, batch, chars).status;
        });
    } else if (what == 1) {
        WriteTransaction(line, ">FFJ00\r");
    } else {
        WORD configured = 0;
        ConfigurePositions(line, 0xFF, moduleType, mask, configured);
    }
    // Skips the transaction, so the parser also sees bytes that the exchange would reject or not
    // read.
    ParseReply(moduleType, mask, count, batch, qy::fuzz::AsText(reply.data(), reply.size()));
    return 0;
}
