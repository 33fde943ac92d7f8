// The Applicom settings strings: a communication resource's and a device's, each read from a record of
// values the range checks refuse; what parses formats back to the same record, and a resource taken whole
// is within its ranges.
#include <string>

#include "fuzz/reply_stream.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::applicom;
    const std::string_view text = qy::fuzz::AsText(data, size);

    ApplicomResourceParams resource;
    if (ParseApplicomResourceParams(text, resource)) {
        ApplicomResourceParams again;
        if (!ParseApplicomResourceParams(FormatApplicomResourceParams(resource), again) || !(again == resource))
            qy::fuzz::Violated();
    }
    ApplicomResourceParams taken;
    if (ApplicomResourceFromText(text, taken) == 0 &&
        (taken.boardId < 1 || taken.boardId > 8 || (taken.mode != 0 && taken.mode != 1) ||
         (taken.mode == 1 && (taken.channelNumber < 0 || taken.channelNumber > 3))))
        qy::fuzz::Violated();

    ApplicomDeviceParams device;
    if (ParseApplicomDeviceParams(text, device)) {
        ApplicomDeviceParams again;
        if (!ParseApplicomDeviceParams(FormatApplicomDeviceParams(device), again) || !(again == device))
            qy::fuzz::Violated();
    }
    return 0;
}
