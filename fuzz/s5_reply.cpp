// An S5 controller's answers: 3964(R) fetch and send telegrams, and the AS511 memory read and write
// dialogues with their data-block look-up.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/quarnel/protocol/s5_as511.h"
#include "servers/serial/quarnel/protocol/s5_rk512.h"

namespace {

using namespace qy::s5;

using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int what = input.ConsumeIntegralInRange(0, 3);
    const bool blockCheck = input.ConsumeBool();
    // At least 1, so neither the target nor the buffer is ever empty.
    const std::size_t bytes = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    MemoryTarget target;
    target.dataBlock = input.ConsumeBool();
    target.block = input.ConsumeIntegral<std::uint8_t>();
    target.word = input.ConsumeIntegral<std::uint8_t>();
    target.address = input.ConsumeIntegral<std::uint16_t>();
    target.bytes = bytes;
    BlockCache cache;
    // A filled cache names the target's own block, so a look-up can meet an entry for that block
    // as well as a default one.
    if (input.ConsumeBool()) cache = {target.block, input.ConsumeIntegral<std::uint16_t>(), input.ConsumeIntegral<std::uint16_t>()};
    // Comes last: what the choices above left is the controller's answer. It may be empty, and
    // then the first receive that wants a byte times out.
    const std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();

    // Only views the bytes of reply, which must outlive it.
    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    // Receives the data of a fetch or read; for a send or write it is the payload, all zeros.
    std::vector<std::uint8_t> buffer(bytes);
    // Halves the byte count rounding up, so an odd last byte is still covered: 5 bytes give (5 +
    // 1) / 2 = 3.
    const TelegramHeader header = BuildTelegramHeader(kFetch, 'D', 10, 4, static_cast<std::uint16_t>((bytes + 1) / 2));
    switch (what) {
        case 0:
            FetchTelegram(line, blockCheck, header, buffer);
            break;
        case 1:
            SendTelegram(line, blockCheck, BuildTelegramHeader(kSend, 'D', 10, 4, 1), buffer);
            break;
        case 2:
            As511Read(line, cache, target, buffer);
            break;
        default:
            As511Write(line, cache, target, buffer);
            break;
    }
    return 0;
}
