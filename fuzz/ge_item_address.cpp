// Item strings of the Ethernet controller server with an element count and a VARTYPE, planned into a toolkit
// read and checked the light way; the request length comes from the input too, refusals included.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ge;
    FuzzedDataProvider input(data, size);
    const DWORD count = input.ConsumeIntegralInRange<DWORD>(0, 70000);
    const VARTYPE type = input.ConsumeIntegralInRange<VARTYPE>(0, 21);
    const long answer = input.ConsumeIntegralInRange<long>(-20, 4096);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const LengthQuery length = [answer](const MemoryRead&) { return answer; };

    ItemPlan plan;
    if (PlanItem(text, count, type, length, plan) == 0) {
        if (plan.byteLength > kMaxReadBytes && plan.type == RequestType::Memory) qy::fuzz::Violated();
        const ClearedTail tail = PartialElementTail(plan.byteLength, plan.elementCount);
        if (tail.to < tail.from) qy::fuzz::Violated();
    }
    CheckItem(text, count, length);
    return 0;
}
