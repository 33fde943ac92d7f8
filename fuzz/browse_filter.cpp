// The browse filter a client passes, against a name: "*", "?", "#", "[list]" and "[!list]" in any mix.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/reply_stream.h"
#include "opc/server/browse_filter.h"
#include "platform/com/oleauto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::u16string filter = qy::Utf8ToUtf16(input.ConsumeRandomLengthString(64));
    const std::u16string name = qy::Utf8ToUtf16(input.ConsumeRemainingBytesAsString());
    const bool matched = qy::opc::MatchBrowseFilter(name, filter);
    // Every name matches "*", and a filter without wildcards matches itself alone.
    if (!qy::opc::MatchBrowseFilter(name, u"*")) qy::fuzz::Violated();
    if (filter == name && filter.find_first_of(u"*?#[") == std::u16string::npos && !matched) qy::fuzz::Violated();
    return 0;
}
