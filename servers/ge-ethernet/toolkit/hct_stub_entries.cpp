// Entry points not built yet: each refuses with kHctInitFailed until the sessions land.
#include "servers/ge-ethernet/toolkit/hct_api.h"

// Parameters are unnamed here and in the entries below, so no output pointer is written: a
// caller's number or buffer keeps what it held before the call.
LONG HctEstablishSession(const char*, const char*, LONG*, LONG) { return kHctInitFailed; }
LONG HctTerminateSession(LONG) { return kHctInitFailed; }
LONG HctRequest(LONG, HctRequestDescriptor*, void*, LONG, BYTE*) { return kHctInitFailed; }
LONG HctWriteRequest(LONG, HctRequestDescriptor*, const void*, LONG, BYTE*) { return kHctInitFailed; }
LONG HctBufferedRequest(LONG, void*, LONG, BYTE*) { return kHctInitFailed; }
LONG HctRequestLength(LONG, const HctRequestDescriptor*) { return kHctInitFailed; }
LONG HctDefineAddressList(LONG, const HctAddressListDefinition*, LONG*, LONG) { return kHctInitFailed; }
LONG HctDeleteAddressList(LONG, LONG, LONG) { return kHctInitFailed; }
// Answers 0 without looking at any state, as the cancel, status and clear entries below do.
LONG HctCheckRequest(LONG, LONG) { return 0; }
LONG HctCancelRequest(LONG, LONG) { return 0; }
LONG HctDriverStatus() { return 0; }
// Returns -1 and leaves the caller's WORD buffer unfilled.
LONG HctGetStatistics(WORD*) { return -1; }
LONG HctClearStatistics() { return 0; }
LONG HctVersionText(char*) { return kHctInitFailed; }
