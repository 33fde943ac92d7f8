// The registry file's REGEDIT4 text: whatever is read, written again, must read back to the same text.
#include <string>

#include "fuzz/reply_stream.h"
#include "platform/win32/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::reg;
    Tree tree;
    if (!ParseRegedit4(qy::fuzz::AsText(data, size), tree)) return 0;
    const std::string text = FormatRegedit4(tree);
    Tree again;
    if (!ParseRegedit4(text, again) || FormatRegedit4(again) != text) qy::fuzz::Violated();
    return 0;
}
