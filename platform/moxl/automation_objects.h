#pragma once
// Constructors of the library's creatable objects, one per ProgID. Each returns a new object holding the
// one reference the caller owns.
#include "platform/com/dispatch.h"

namespace qy::moxl {

IDispatch* NewManager();
IDispatch* NewServers();
IDispatch* NewDevices();
IDispatch* NewItems();
IDispatch* NewGenericResource();
IDispatch* NewSerial();
IDispatch* NewGelwick();

}  // namespace qy::moxl
