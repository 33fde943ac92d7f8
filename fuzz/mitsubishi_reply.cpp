// A Mitsubishi controller's answers to a read (decimal or word data, each type's data decoding) and a write.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <vector>

#include "fuzz/reply_stream.h"
#include "servers/serial/kembrel/protocol/mitsubishi_frames.h"
#include "servers/serial/kembrel/protocol/mitsubishi_transfer.h"

namespace {

using namespace qy::mitsubishi;

// The start of a transfer discards what came before: the stream holds only what is still to come.
using FuzzLine = qy::fuzz::StreamTransport;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<VARTYPE, 5> kTypes{VT_BOOL, VT_I2, VT_I4, VT_R4, VT_BSTR};
    FuzzedDataProvider input(data, size);
    const bool read = input.ConsumeBool();
    const bool hexData = input.ConsumeBool();
    const std::size_t dataChars = input.ConsumeIntegralInRange<std::size_t>(0, 512);
    const VARTYPE vt = input.PickValueInArray(kTypes);
    const std::vector<std::uint8_t> reply = input.ConsumeRemainingBytes<std::uint8_t>();

    qy::fuzz::ReplyStream replies(reply);
    FuzzLine line(replies);
    const Peer peer{"00", "FF"};
    if (read) {
        std::string chars;
        if (ReadTransfer(line, "\x05" "00FFWR0D000001", "\x06" "00FF", peer, dataChars, hexData, chars) == 0) {
            if (chars.size() != dataChars) qy::fuzz::Violated();
            DecodeData(vt, chars);
        }
    } else {
        WriteTransfer(line, "\x05" "00FFWW0D0000010000", peer);
    }
    DecodeData(vt, qy::fuzz::AsText(reply.data(), reply.size()));
    return 0;
}
