#pragma once
// Binding a wrapper to its object: to the running object of the ProgID's class when one is registered,
// else to a new instance. The wrapper releases whatever it held first.
#include "platform/com/dispatch_driver.h"

// FALSE when the ProgID is not registered, no object can be had, or anything throws; never throws.
BOOL AttachDispatchByProgID(const char* progId, qy::DispatchDriver& wrapper);
