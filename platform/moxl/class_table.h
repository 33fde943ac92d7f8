#pragma once
// The library's creatable classes: ProgID, CLSID and constructor of each.
#include <span>

#include "platform/com/dispatch.h"

namespace qy::moxl {

struct ClassEntry {
    const char* progId;
    const char* description;
    CLSID clsid;
    IDispatch* (*create)();
};

std::span<const ClassEntry> Classes();

}  // namespace qy::moxl
