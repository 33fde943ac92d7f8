/*
 * Registers the three names on the first call, even when threads race for it, and returns the same
 * ids from then on.
 */
#include "opc/datachange/stream_formats.h"

namespace qy::opc {

const StreamFormats& OpcStreamFormats() {
    static const StreamFormats formats{
        static_cast<CLIPFORMAT>(RegisterClipboardFormat("OPCSTMFORMATDATA")),
        static_cast<CLIPFORMAT>(RegisterClipboardFormat("OPCSTMFORMATDATATIME")),
        static_cast<CLIPFORMAT>(RegisterClipboardFormat("OPCSTMFORMATWRITECOMPLETE")),
    };
    return formats;
}

}  // namespace qy::opc
