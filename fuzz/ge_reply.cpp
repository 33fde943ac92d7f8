// A controller's reply as the toolkit's dispatcher reads it, for every kind of waiting request and any
// destination size: nothing may be written past the destination or read past the reply.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "servers/ge-ethernet/toolkit/reply_interpretation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::hct;
    FuzzedDataProvider input(data, size);
    ReplyExpectation expectation;
    expectation.state = input.ConsumeIntegralInRange<LONG>(0, 17);
    expectation.exact = input.ConsumeBool();
    expectation.expected = input.ConsumeIntegralInRange<DWORD>(0, 2100);
    expectation.shift = input.ConsumeIntegralInRange(0, 7);
    expectation.dropListPrefix = input.ConsumeBool();
    const std::size_t room = input.ConsumeIntegralInRange<std::size_t>(0, 2300);
    const std::vector<BYTE> headerBytes = input.ConsumeBytes<BYTE>(kHeaderSize);
    Header header{};
    std::copy(headerBytes.begin(), headerBytes.end(), header.begin());
    const std::vector<BYTE> reply = input.ConsumeRemainingBytes<BYTE>();
    std::vector<BYTE> destination(room);
    const ReplyOutcome outcome = InterpretReply(expectation, header, reply, destination);
    if (outcome.copied > room) std::abort();
    return 0;
}
