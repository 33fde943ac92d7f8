// Allen-Bradley device settings, as text and as an older row's byte array: the limits read back the same
// once formatted.
#include <span>
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::ab;
    const std::string_view text = qy::fuzz::AsText(data, size);
    for (const std::string& stored : {std::string(text), SettingsTextFromBytes(std::span<const BYTE>(data, size))}) {
        const ABSettings parsed = ParseABSettings(stored);
        if (parsed.grouping != !stored.empty()) qy::fuzz::Violated();
        if (parsed.grouping && !(ParseABSettings(FormatABSettings(parsed.maxBlockSize, parsed.maxGapSize)) == parsed))
            qy::fuzz::Violated();
    }
    return 0;
}
