// A stand-in for a device-server library that lacks some entry points: every entry point of the C API is
// defined here, answering 0, and each library built from this file leaves the ones its version script names
// out of its exports (see CMakeLists.txt).
#include "framework/api/vexa_api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
#define QY_PARTIAL_DEFINE(result, name, params) \
    result name params { return result{}; }
QY_VEXA_ENTRY_POINTS(QY_PARTIAL_DEFINE)
#undef QY_PARTIAL_DEFINE
}
