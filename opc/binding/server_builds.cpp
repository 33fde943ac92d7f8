/*
 * Holds two fixed registration records, each a function-local static that is built on the first
 * call and returned by reference, so a caller may keep the reference instead of copying the
 * record.
 */
#include "opc/binding/server_build.h"

namespace qy::opc {

const ServerBuild& TolvernBuild() {
    // The values are positional and must follow ServerBuild's field order; two swapped strings
    // would still compile.
    static const ServerBuild build{
        "Allen-Bradley (RSLinx)",
        "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\Allen-Bradley (RSLinx)",
        "OPCTolvern",
        "OPCTolvern.EXE",
        "Tarvex.OPCTolvern",
        "Tarvex.OPCTolvern.1",
        "OPC Allen-Bradley (RSLinx) Server",
        {0x6A3F1C20, 0x5B7D, 0x4E21, {0x9C, 0x41, 0x2D, 0x8E, 0x17, 0xA0, 0x35, 0x01}},
        {0x6A3F1C21, 0x5B7D, 0x4E21, {0x9C, 0x41, 0x2D, 0x8E, 0x17, 0xA0, 0x35, 0x01}},
    };
    return build;
}

const ServerBuild& PellmoorBuild() {
    static const ServerBuild build{
        "GE Fanuc Ethernet",
        "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\GE Fanuc Ethernet",
        "Pellmoor",
        "Pellmoor.EXE",
        "Tarvex.Pellmoor",
        "Tarvex.Pellmoor.1",
        "OPC GE Fanuc Server",
        {0x6A3F1C22, 0x5B7D, 0x4E21, {0x9C, 0x41, 0x2D, 0x8E, 0x17, 0xA0, 0x35, 0x01}},
        {0x6A3F1C23, 0x5B7D, 0x4E21, {0x9C, 0x41, 0x2D, 0x8E, 0x17, 0xA0, 0x35, 0x01}},
    };
    return build;
}

}  // namespace qy::opc
