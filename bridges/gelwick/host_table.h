#pragma once
// The two Graphlon run-time functions the proxy uses, found through the host function table the calling
// program exports as "GNRTTable": the handle resize at byte offset 1252 and the occurrence at 1824. On
// 64-bit each holds a full pointer from that byte on (unaligned), as the run-time lays the table out.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"

namespace qy::bridges::gelwick {

// Finds the table once; a program without it gets the "Fatal Error" box and ends with exit code 1. Any
// thread may bind: two that bind at once store the same address.
void BindHostFunctionTable();
// The host's functions through the table, bound first when it is not yet.
std::int32_t HostResizeHandle(GnHandle handle, std::int32_t size);
std::int32_t HostOccur(GnOccurrence occurrence);

}  // namespace qy::bridges::gelwick
