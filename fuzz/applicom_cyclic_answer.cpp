// A transcyc answer (the count and element kind the library returned, and the exchange area's cells) read into
// a point's data: taken only when the count is the point's and the cells hold it, and the kind goes with the
// point's VARTYPE; then each element is its cell's low bytes, and nothing past the cells is read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzz/reply_stream.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/applicom/protocol/applicom_cyclic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    constexpr VARTYPE kTypes[] = {VT_BOOL, VT_I1, VT_I2, VT_I4, VT_R4, VT_R8};
    constexpr std::size_t kSizes[] = {2, 1, 2, 4, 4, 8};
    const short count = input.ConsumeIntegralInRange<short>(-2, 4100);
    const short kind = input.ConsumeIntegralInRange<short>(-1, 7);
    const WORD pointCount = input.ConsumeIntegralInRange<WORD>(0, 4095);
    const std::size_t type = input.ConsumeIntegralInRange<std::size_t>(0, 5);
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    std::vector<LONG> cells(bytes.size() / 4);
    if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);

    std::vector<BYTE> out;
    const DWORD status = qy::applicom::ReadCyclicAnswer(count, kind, cells, pointCount, kTypes[type], out);
    if (status != 0) {
        if (!out.empty()) qy::fuzz::Violated();
        return 0;
    }
    const std::size_t elementSize = kSizes[type];
    if (count != pointCount || pointCount > cells.size() || kind < 1 || kind > 5 || type == 5 ||
        out.size() != pointCount * elementSize)
        qy::fuzz::Violated();
    for (std::size_t i = 0; i < pointCount; ++i) {
        if (std::memcmp(&out[i * elementSize], &cells[i], elementSize) != 0) qy::fuzz::Violated();
    }
    return 0;
}
