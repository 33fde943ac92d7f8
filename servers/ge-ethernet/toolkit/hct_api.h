#pragma once
// The host-communications toolkit: sessions to Ethernet controllers over TCP port 18245, read and write
// requests on controller memory, address lists, and the last driver status.
//
// Contract
// - Every entry point passes one process-wide gate: calls from several threads run one at a time, each to its
//   end (a request holds the gate while it waits for its reply, at most REQUEST_TIMEOUT of GEF_CFG.INI).
// - Waiting is done in the caller's thread by polling the link; no thread of the toolkit's own exists.
// - Sessions are numbered 1..64; a session argument is the number in its low 16 bits.
// - Mode arguments ask for asynchronous operation, which the toolkit does not offer: non-zero gives
//   kHctUnsupported.
// - Buffers: a read writes at most HctRequestLength bytes into its data buffer; types 5, 6 and 9 write their
//   reply into the descriptor from byte 4 on (at most 24 bytes); a status buffer, when given, takes the six
//   status bytes of the reply. A buffered request writes at most kHctMaxRequestBytes bytes.
// - Nothing here keeps a caller's pointer past the call.
#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

// Results of the entry points.
enum : LONG {
    kHctDone = 3,                // the request was answered
    kHctFailed = 4,              // refused by the controller, or its reply was unreadable (detail: driver status)
    kHctConnectionUp = 1,        // HctEstablishSession
    kHctConnectionFailed = 2,    // HctEstablishSession
    kHctOk = 0,                  // terminate, cancel, statistics
    kHctNullPointer = -1,
    kHctUnknownDevice = -2,      // the device's address is missing or invalid in the settings file
    kHctInvalidProtocol = -3,    // the port's TYPE is unknown or its transport is not switched on
    kHctUnknownList = -4,
    kHctNoFreeSession = -5,
    kHctTooManyRequests = -6,    // 32 requests outstanding on the session
    kHctTooManyLists = -7,       // 16 address lists defined on the session
    kHctInitFailed = -8,
    kHctTimedOut = -9,
    kHctInvalidSession = -10,
    kHctUnsupported = -11,
    kHctDriverError = -12,       // detail in HctDriverStatus()
    kHctSessionLost = -13,       // the session is freed by the call that reports this
    kHctUnknownPort = -14,
    kHctTooMuchData = -15,
};

// Request types of a descriptor (reads 1..9; writes 1, 2, 4, 5, 6).
enum : LONG {
    kHctMemory = 1,          // segment selector, data kind, offset, count
    kHctMemoryByName = 2,    // two 8-character names, kind, offset, count (word units)
    kHctAddressList = 3,     // list number from HctDefineAddressList
    kHctLimits = 4,
    kHctType5 = 5,
    kHctControllerState = 6, // read: the state (0..15) at descriptor bytes 4..5
    kHctNamedProgram = 7,
    kHctNameList = 8,
    kHctControllerType = 9,  // read: the reply data from descriptor byte 4 on (bytes 12, 13 = data 8, 9)
};

// Data kinds: the size of one element on the wire.
enum : BYTE {
    kHctKindInt8 = 1, kHctKindInt16 = 2, kHctKindInt32 = 3, kHctKindUInt8 = 4, kHctKindUInt16 = 5,
    kHctKindUInt32 = 6, kHctKindReal32 = 7, kHctKindByte = 8, kHctKindBit = 9,
};

// Segment selectors of the controller's memory.
enum : BYTE {
    kHctSelectorProgramWords = 0,  // request type 2
    kHctSelectorR = 8, kHctSelectorAI = 10, kHctSelectorAQ = 12,                       // words
    kHctSelectorI = 16, kHctSelectorQ = 18, kHctSelectorT = 20, kHctSelectorM = 22,    // bytes
    kHctSelectorSA = 24, kHctSelectorSB = 26, kHctSelectorSC = 28, kHctSelectorS = 30,
    kHctSelectorG = 56, kHctSelectorLimits = 230,
    kHctSelectorIBit = 70, kHctSelectorQBit = 72, kHctSelectorTBit = 74, kHctSelectorMBit = 76,  // bits
    kHctSelectorSABit = 78, kHctSelectorSBBit = 80, kHctSelectorSCBit = 82, kHctSelectorSBit = 84,
    kHctSelectorGBit = 86,
};

constexpr LONG kHctMaxRequestBytes = 2048;
constexpr int kHctMaxSessions = 64;
constexpr int kHctStatisticsCount = 18;

// A request: 28 bytes, multi-byte fields little-endian. Type 1 (memory): bytes 0..3 type, 4 selector,
// 5 data kind, 6..7 zero-based offset, 8..9 element count. Type 3: 4..5 list number. Other types use the
// bytes as their builders below say; types 5, 6 and 9 receive their reply from byte 4 on.
struct HctRequestDescriptor {
    BYTE bytes[28];
};
static_assert(sizeof(HctRequestDescriptor) == 28);

HctRequestDescriptor HctMemoryRequest(BYTE selector, BYTE kind, WORD offset, WORD count);
HctRequestDescriptor HctListRequest(WORD listNumber);
HctRequestDescriptor HctPlainRequest(LONG type);  // types 5, 6, 8, 9: no arguments
LONG HctDescriptorType(const HctRequestDescriptor& request);
WORD HctDescriptorWord(const HctRequestDescriptor& request, std::size_t at);  // little-endian at bytes at..at+1

// One member of an address list: a type-1 read (its units must stay below 256).
struct HctListEntry {
    BYTE selector;
    BYTE kind;
    WORD offset;  // zero-based
    WORD count;   // elements
};
static_assert(sizeof(HctListEntry) == 6);

// An address-list definition: the member count, a byte 0, seven further bytes (sent in the list header; zero
// unless a caller has a reason), then the members in read order.
struct HctAddressListDefinition {
    WORD count;
    BYTE reserved[8];
    HctListEntry entries[256];
};
static_assert(offsetof(HctAddressListDefinition, entries) == 10);

// Sessions. deviceName and portName name sections of GEF_CFG.INI (at most 32 characters are used).
LONG HctEstablishSession(const char* deviceName, const char* portName, LONG* session, LONG mode);
LONG HctTerminateSession(LONG session);

// Requests: kHctDone, kHctFailed, kHctTimedOut or a refusal. status (6 bytes) may be null.
LONG HctRequest(LONG session, HctRequestDescriptor* request, void* data, LONG mode, BYTE* status);
LONG HctWriteRequest(LONG session, HctRequestDescriptor* request, const void* data, LONG mode, BYTE* status);
LONG HctBufferedRequest(LONG session, void* buffer, LONG mode, BYTE* status);
// Bytes a read of the request returns (what its data buffer must hold), or a refusal.
LONG HctRequestLength(LONG session, const HctRequestDescriptor* request);

// Address lists: 1..16 per session.
LONG HctDefineAddressList(LONG session, const HctAddressListDefinition* definition, LONG* listNumber, LONG mode);
LONG HctDeleteAddressList(LONG session, LONG listNumber, LONG mode);

// The state of one request (key = its sequence number), or of the session for key -1.
LONG HctCheckRequest(LONG session, LONG key);
LONG HctCancelRequest(LONG session, LONG key);

// The detail of the last failure: a transport error code, or the controller's refusal (major x 256 + minor).
LONG HctDriverStatus();

// Eighteen counters: establish, terminate, read, write, buffered, delete list, define list, cancel; then
// link up, link lost, data waiting, data with no header yet, receive failure on a live connection, other
// receive result, reply matching no request, reply whose data failed to arrive, unknown event, header broken off.
LONG HctGetStatistics(WORD* counters);
LONG HctClearStatistics();
// The toolkit's version text into a buffer of 256 characters.
LONG HctVersionText(char* buffer);
