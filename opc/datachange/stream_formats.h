#pragma once
// The clipboard formats of the three data streams that groups send to their advise sinks, registered by
// name once per process (the program registers them at start).
#include "platform/com/opc_clipboard_formats.h"

namespace qy::opc {

struct StreamFormats {
    CLIPFORMAT data;           // "OPCSTMFORMATDATA"
    CLIPFORMAT dataWithTime;   // "OPCSTMFORMATDATATIME"
    CLIPFORMAT writeComplete;  // "OPCSTMFORMATWRITECOMPLETE"
};

const StreamFormats& OpcStreamFormats();

}  // namespace qy::opc
