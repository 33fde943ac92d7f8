// Allen-Bradley item addresses with a PLC type, an item VARTYPE and a count: the parse, the PLC data type and
// the definition text. A parsed data-table address formatted as a block address reads back as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    FuzzedDataProvider input(data, size);
    const LONG plc = input.ConsumeIntegralInRange<LONG>(0, 6);
    const VARTYPE type = input.ConsumeIntegralInRange<VARTYPE>(0, 23);
    const DWORD count = input.ConsumeIntegral<DWORD>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    const ABAddress a = ParseABAddress(plc, text);
    if (a.fileType < kFileNone || a.fileType > kFileO || a.fileNumber < -1 || a.element < -1 || a.bit < -1)
        qy::fuzz::Violated();
    if (a.fileType == kFileNone && (a.fileNumber != -1 || a.element != -1 || a.bit != -1)) qy::fuzz::Violated();
    const VARTYPE plcType = DefaultABVarType(type, plc, a.fileType);
    const std::string definition = DefinitionText(text, count, plcType, "AB:LOCAL,1,PLC5,0");
    if (definition.compare(0, text.size(), text) != 0) qy::fuzz::Violated();
    if (DefinitionCount(count, plcType) > count && count > 1) qy::fuzz::Violated();
    const bool dataFile = a.fileType >= kFileA && a.fileType <= kFileN;
    if (dataFile && a.fileNumber >= 0 && a.element >= 0) {
        const ABAddress again = ParseABAddress(plc, FormatABAddress(a.fileType, a.fileNumber, a.element));
        if (again.fileType != a.fileType || again.fileNumber != a.fileNumber || again.element != a.element)
            qy::fuzz::Violated();
    }
    return 0;
}
