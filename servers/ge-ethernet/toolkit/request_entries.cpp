// The toolkit's request entry points: reads, writes, their lengths and address lists. Each passes the
// toolkit gate, sends at once and waits for its reply in the caller's thread.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "servers/ge-ethernet/toolkit/hct_api.h"
#include "servers/ge-ethernet/toolkit/link_layer.h"
#include "servers/ge-ethernet/toolkit/reference_arithmetic.h"
#include "servers/ge-ethernet/toolkit/reply_dispatch.h"
#include "servers/ge-ethernet/toolkit/session_table.h"

using namespace qy::hct;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Replies of types 5, 6 and 9 go into the descriptor from byte 4 on.
constexpr std::size_t kDescriptorReplyAt = 4;
// The capacity handed out with such replies, so that a long one is cut at the descriptor's end.
constexpr std::size_t kDescriptorReplyBytes = sizeof(HctRequestDescriptor) - kDescriptorReplyAt;
// A two-byte count and room for eight names: 2 + 8 * 8 = 66.
constexpr std::size_t kNameListBytes = 66;
constexpr std::size_t kNameBytes = 8;

// A memory request's fields: type 1 at bytes 4, 5, 6..7, 8..9; type 2 by names at 20, 22..23, 24..25.
struct MemoryFields {
    BYTE selector;
    BYTE kind;
    WORD offset;
    WORD count;
};

// A request by names has no selector of its own, because its names fill bytes 4 to 19 where the
// plain form keeps its fields; the selector is therefore fixed here.
MemoryFields FieldsOf(const HctRequestDescriptor& d) {
    if (HctDescriptorType(d) == kHctMemoryByName) {
        return {kHctSelectorProgramWords, d.bytes[20], HctDescriptorWord(d, 22), HctDescriptorWord(d, 24)};
    }
    return {d.bytes[4], d.bytes[5], HctDescriptorWord(d, 6), HctDescriptorWord(d, 8)};
}

// Units of the request, or kHctTooMuchData when they do not fit the 16 bits the wire carries.
LONG UnitsOf(const MemoryFields& f, WORD* units) {
    const auto u = UnitCount(f.selector, f.kind, f.count);
    if (!u) return kHctTooMuchData;
    *units = *u;
    return 0;
}

// A memory read or write needs a data kind the toolkit knows and units the wire can carry.
LONG CheckedMemory(const HctRequestDescriptor& d, MemoryFields* f, WORD* units) {
    *f = FieldsOf(d);
    // Length converts units without this test, so Read and Write have to go through here before
    // they build a message.
    if (!IsKnownKind(f->kind)) return kHctUnsupported;
    return UnitsOf(*f, units);
}

// A view into the descriptor, valid only as long as the descriptor is. It ends at byte 19, just
// before the kind at byte 20.
std::span<const BYTE, 16> NamesOf(const HctRequestDescriptor& d) {
    return std::span<const BYTE, 16>(d.bytes + 4, 16);
}

// List numbers start at 1 for callers and index the table from 0. The result points into the
// session's table, so changes through it change the session; it is null for a number out of range
// or a free entry.
ListEntry* ListOf(Session& s, LONG number) {
    if (number < 1 || number > kLists) return nullptr;
    ListEntry& entry = s.lists[number - 1];
    return entry.controllerNumber == kListFree ? nullptr : &entry;
}

LONG Length(int n, const HctRequestDescriptor& d);

// The limit on type-4 records the controller keeps (kind argument 2 at bytes 0..1 of offset 12 in the probe
// segment, kind argument 1 at bytes 2..3); the count as given when the probe does not complete.
WORD LimitRecords(int n, BYTE kindArgument, WORD count) {
    std::array<BYTE, 4> limits{};
    Toolkit& t = State();
    OutgoingMessage probe = ReadMemory(t.counter, t.sessions[n].link, kHctSelectorLimits, 12, 4);
    Pending pending;
    pending.expectation.exact = true;
    pending.expectation.expected = 4;
    pending.destination = limits.data();
    pending.capacity = limits.size();
    if (Issue(n, probe, pending) != kHctDone) return count;
    const WORD limit = GetWord(&limits[kindArgument == 2 ? 0 : 2]);
    return std::min(count, limit);
}

// Gives the bytes the request returns in the caller's data buffer. Refusals come back through the
// same value, and HctRequest recognises them by their being below zero, so a new refusal code used
// here must be negative. A length of 0 is valid and means the reply goes into the descriptor.
LONG Length(int n, const HctRequestDescriptor& d) {
    switch (HctDescriptorType(d)) {
        case kHctMemory:
        case kHctMemoryByName: {
            const MemoryFields f = FieldsOf(d);
            WORD units = 0;
            if (const LONG refused = UnitsOf(f, &units)) return refused;
            return static_cast<LONG>(ByteCount(f.selector, units));
        }
        case kHctAddressList: {
            const ListEntry* entry = ListOf(State().sessions[n], HctDescriptorWord(d, 4));
            return entry ? static_cast<LONG>(entry->byteTotal) : kHctUnknownList;
        }
        case kHctLimits: {
            const BYTE kindArgument = d.bytes[4];
            if (kindArgument != 1 && kindArgument != 2) return kHctUnsupported;
            // A 12-byte head and 42 bytes for each record: 10 records need 12 + 420 = 432 bytes.
            // The record limit is asked of the controller, so this length costs a message exchange
            // of its own.
            return 12 + 42 * LimitRecords(n, kindArgument, HctDescriptorWord(d, 8));
        }
        case kHctType5:
        case kHctControllerState: return 0;
        // The program's size is not known beforehand, so the upper bound is reported;
        // ReadNamedProgram hands the same figure on as capacity, and the caller's buffer must
        // really be that large.
        case kHctNamedProgram: return kHctMaxRequestBytes;
        case kHctNameList: return static_cast<LONG>(kNameListBytes);
        case kHctControllerType: return 40;
        default: return kHctUnsupported;
    }
}

// Fills in both state fields, since InterpretReply chooses its rule by the one in the expectation.
// The exact flag stays false, which means a reply is cut to capacity; reads that need a precise
// length set it afterwards.
Pending Into(LONG state, void* destination, std::size_t capacity) {
    Pending pending;
    pending.state = state;
    pending.expectation.state = state;
    pending.destination = static_cast<BYTE*>(destination);
    pending.capacity = capacity;
    return pending;
}

// The reply overwrites the request's own fields from byte 4 on and leaves the type in front of
// them, so a caller who sends the descriptor again must fill the fields in anew.
Pending IntoDescriptor(LONG state, HctRequestDescriptor& d) {
    return Into(state, d.bytes + kDescriptorReplyAt, kDescriptorReplyBytes);
}

// The mode change around a program exchange (not on serial links): kHctDone or the reason it failed.
LONG ModeChangeTo(int n, BYTE value) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    if (s.linkKind == 3) return kHctDone;
    OutgoingMessage message = ModeChange(t.counter, s.link, value);
    // The two states differ in the link byte that InterpretReply derives: from the reply for
    // change 1, fixed at 14 for change 4. Any value but 1 is treated as change 4.
    return Issue(n, message, Into(value == 1 ? kSlotModeChange1 : kSlotModeChange4, nullptr, 0));
}

// A program exchange between mode changes 1 and 4; a failed closing change replaces a success.
template <typename Exchange>
LONG InProgramMode(int n, Exchange exchange) {
    // When the opening change fails, neither the exchange nor the closing change is sent.
    const LONG opened = ModeChangeTo(n, 1);
    if (opened != kHctDone) return opened;
    LONG result = exchange();
    // Sent even after a failed exchange, so that the controller does not stay in the opened mode;
    // the exchange's own error is then the one returned.
    const LONG closed = ModeChangeTo(n, 4);
    if (result == kHctDone) result = closed;
    return result;
}

// Fetches the name list first and reads the program only if the wanted name is in it. Both
// exchanges run inside one pair of mode changes, and a missing name returns kHctUnsupported after
// the closing change.
LONG ReadNamedProgram(int n, HctRequestDescriptor& d, void* data) {
    return InProgramMode(n, [&]() -> LONG {
        Toolkit& t = State();
        std::array<BYTE, kNameListBytes> names{};
        OutgoingMessage list = PlainRequest(t.counter, t.sessions[n].link, Template::kT03);
        const LONG listed = Issue(n, list, Into(kSlotRead, names.data(), names.size()));
        if (listed != kHctDone) return listed;
        // The count comes from the reply and may exceed the array: a count of 20 is cut to (66 -
        // 2) / 8 = 8 names. The array starts zeroed, so a reply without a count gives no names.
        const std::size_t count = std::min<std::size_t>(GetWord(names.data()), (names.size() - 2) / kNameBytes);
        const BYTE* wanted = d.bytes + 4;
        bool found = false;
        for (std::size_t i = 0; i < count && !found; ++i) {
            // Names start after the count, so the name at index 3 is compared at bytes 26 to 33.
            // All eight bytes must match, padding and letter case included.
            found = std::equal(wanted, wanted + kNameBytes, names.begin() + 2 + static_cast<std::ptrdiff_t>(i * kNameBytes));
        }
        if (!found) return kHctUnsupported;
        OutgoingMessage read = ReadNamed(t.counter, t.sessions[n].link, std::span<const BYTE, 8>(wanted, kNameBytes));
        return Issue(n, read, Into(kSlotRead, data, kHctMaxRequestBytes));
    });
}

// Each case builds the message and says where its reply goes; the common end sends it and waits.
// The length must come from Length for the same descriptor and be checked already, because it
// serves as the buffer's capacity and as the expected byte count.
LONG Read(int n, HctRequestDescriptor& d, void* data, BYTE* status, LONG length) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    const LONG type = HctDescriptorType(d);
    OutgoingMessage message;
    Pending pending;
    switch (type) {
        case kHctMemory:
        case kHctMemoryByName: {
            MemoryFields f{};
            WORD units = 0;
            if (const LONG refused = CheckedMemory(d, &f, &units)) return refused;
            message = type == kHctMemory ? ReadMemory(t.counter, s.link, f.selector, f.offset, units)
                                         : ReadByName(t.counter, s.link, NamesOf(d), f.offset, units);
            pending = Into(kSlotRead, data, static_cast<std::size_t>(length));
            pending.expectation.exact = true;
            pending.expectation.expected = static_cast<DWORD>(length);
            // A nonzero shift makes ExactRead accept one byte more and move the bits down, so the
            // caller's first bit lands at the start of the buffer.
            pending.expectation.shift = BitShift(f.selector, f.offset);
            break;
        }
        case kHctAddressList: {
            const ListEntry* entry = ListOf(s, HctDescriptorWord(d, 4));
            if (entry == nullptr) return kHctUnknownList;
            message = ReadList(t.counter, s.link, entry->controllerNumber, s.extended != 0);
            pending = Into(kSlotListRead, data, entry->byteTotal);
            pending.expectation.exact = true;
            pending.expectation.expected = entry->byteTotal;
            // For a list of 10 bytes, such a session's reply must carry 16: the 6 to drop and the
            // 10 that are returned.
            pending.expectation.dropListPrefix = s.extended == 0;
            break;
        }
        case kHctLimits:
            message = ReadLimits(t.counter, s.link, d.bytes[4], HctDescriptorWord(d, 6), HctDescriptorWord(d, 8));
            // The length already reflects the controller's record limit, and a longer reply is cut
            // to it.
            pending = Into(kSlotLimits, data, static_cast<std::size_t>(length));
            break;
        case kHctType5:
            message = PlainRequest(t.counter, s.link, Template::kT25);
            pending = IntoDescriptor(kSlotRead, d);
            break;
        case kHctControllerState:
            message = PlainRequest(t.counter, s.link, Template::kT00);
            pending = IntoDescriptor(kSlotControllerState, d);
            break;
        case kHctNamedProgram:
            return ReadNamedProgram(n, d, data);
        case kHctNameList:
            message = PlainRequest(t.counter, s.link, Template::kT03);
            pending = Into(kSlotRead, data, kNameListBytes);
            break;
        case kHctControllerType:
            message = PlainRequest(t.counter, s.link, Template::kT43);
            pending = IntoDescriptor(kSlotControllerType, d);
            break;
        default:
            return kHctUnsupported;
    }
    // Set after the switch because each case replaces pending as a whole, which would lose an
    // earlier value.
    pending.status = status;
    return Issue(n, message, pending);
}

// Builds the message for the type and waits for a plain acknowledgement; no reply bytes go to the
// caller, hence the empty destination. Types that change the controller's limits or state leave
// early through InProgramMode.
LONG Write(int n, HctRequestDescriptor& d, const BYTE* data, BYTE* status) {
    Toolkit& t = State();
    Session& s = t.sessions[n];
    const LONG type = HctDescriptorType(d);
    Pending pending = Into(kSlotWrite, nullptr, 0);
    pending.status = status;
    OutgoingMessage message;
    switch (type) {
        case kHctMemory:
        case kHctMemoryByName: {
            MemoryFields f{};
            WORD units = 0;
            if (const LONG refused = CheckedMemory(d, &f, &units)) return refused;
            const DWORD bytes = ByteCount(f.selector, units);
            // HctWriteRequest does not call Length, so the size limit that HctRequest tests for
            // reads is tested here. It must come before the spans below, which take this many
            // bytes from the caller's data.
            if (bytes > static_cast<DWORD>(kHctMaxRequestBytes)) return kHctTooMuchData;
            if (type == kHctMemoryByName) {
                message = WriteByName(t.counter, s.link, NamesOf(d), f.offset, units, std::span<const BYTE>(data, bytes));
                break;
            }
            // With shift 0 the first unit starts on a byte boundary and the caller's bytes can go
            // out unchanged; otherwise the bits are first moved to their place within the byte.
            const int shift = BitShift(f.selector, f.offset);
            if (shift == 0) {
                message = WriteMemory(t.counter, s.link, f.selector, f.offset, units, std::span<const BYTE>(data, bytes));
            } else {
                const std::vector<BYTE> aligned = AlignBitWrite(std::span<const BYTE>(data, bytes), units, shift);
                message = WriteMemory(t.counter, s.link, f.selector, f.offset, units, aligned);
            }
            break;
        }
        case kHctType5:
            message = WriteSevenBytes(t.counter, s.link, std::span<const BYTE, 7>(d.bytes + 4, 7));
            // The seven bytes come from the descriptor, at 4 to 10, and the caller's data pointer
            // is not used.
            break;
        case kHctLimits:
        case kHctControllerState: {
            const WORD value = type == kHctLimits ? d.bytes[4] : HctDescriptorWord(d, 4);
            // Tested on the full word and before any mode change: 0x0106 is 262 and is refused,
            // where the cast to a byte below would have turned it into 6.
            if (type == kHctControllerState && value > 6) return kHctUnsupported;
            // The captures by reference hold because InProgramMode runs the exchange before it
            // returns. The caller's status pointer goes with the inner message only; the mode
            // changes have a Pending of their own.
            return InProgramMode(n, [&]() -> LONG {
                OutgoingMessage m = WriteValue(t.counter, s.link, type == kHctLimits ? Template::kT39 : Template::kT23,
                                               static_cast<BYTE>(value));
                return Issue(n, m, pending);
            });
        }
        default:
            return kHctUnsupported;
    }
    return Issue(n, message, pending);
}

}  // namespace

// Tells a caller how large a buffer HctRequest needs for the same descriptor. The gate is held
// throughout, because the length of a limits request is worked out with a message on the session.
LONG HctRequestLength(LONG session, const HctRequestDescriptor* request) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    if (request == nullptr) return kHctNullPointer;
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    return Length(n, *request);
}

LONG HctRequest(LONG session, HctRequestDescriptor* request, void* data, LONG mode, BYTE* status) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    // Counted before the arguments are checked, so refused calls are in the figure too; calls that
    // fail to initialise are not.
    Count(kStatRead);
    if (request == nullptr) return kHctNullPointer;
    const LONG type = HctDescriptorType(*request);
    // These two types answer into the descriptor and can do without a buffer.
    if (data == nullptr && type != kHctType5 && type != kHctControllerState) return kHctNullPointer;
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    const LONG length = Length(n, *request);
    // Must precede the upper limit and the read: a refusal is negative, passes the next test and
    // would become a huge size when cast.
    if (length < 0) return length;
    if (length > kHctMaxRequestBytes) return kHctTooMuchData;
    if (mode != 0) return kHctUnsupported;
    return Read(n, *request, data, status, length);
}

LONG HctWriteRequest(LONG session, HctRequestDescriptor* request, const void* data, LONG mode, BYTE* status) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    Count(kStatWrite);
    if (request == nullptr) return kHctNullPointer;
    const LONG type = HctDescriptorType(*request);
    // These three types take their values from the descriptor, so only the others need data.
    if (data == nullptr && type != kHctLimits && type != kHctType5 && type != kHctControllerState) {
        return kHctNullPointer;
    }
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    if (mode != 0) return kHctUnsupported;
    return Write(n, *request, static_cast<const BYTE*>(data), status);
}

// Takes no length from the caller, so buffer must have room for kHctMaxRequestBytes. Only a reply
// that is marked as done with data succeeds; any other gives driver status 41.
LONG HctBufferedRequest(LONG session, void* buffer, LONG mode, BYTE* status) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    Count(kStatBuffered);
    if (buffer == nullptr) return kHctNullPointer;
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    if (mode != 0) return kHctUnsupported;
    Toolkit& t = State();
    OutgoingMessage message = PlainRequest(t.counter, t.sessions[n].link, Template::kT01);
    Pending pending = Into(kSlotBuffered, buffer, kHctMaxRequestBytes);
    pending.status = status;
    return Issue(n, message, pending);
}

LONG HctDeleteAddressList(LONG session, LONG listNumber, LONG mode) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    Count(kStatDeleteList);
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    if (mode != 0) return kHctUnsupported;
    Toolkit& t = State();
    Session& s = t.sessions[n];
    ListEntry* entry = ListOf(s, listNumber);
    if (entry == nullptr) return kHctUnknownList;
    OutgoingMessage message = DeleteList(t.counter, s.link, entry->controllerNumber, s.extended != 0);
    int slot = -1;
    // Send and Complete are called apart so that the entry can be freed between them. If the
    // message cannot be sent, the entry stays and the call can be repeated; once it is out, the
    // number is given up whatever the controller answers.
    const LONG sent = Send(n, message, Into(kSlotDelete, nullptr, 0), &slot);
    if (sent != 0) return sent;
    *entry = ListEntry{};
    return Complete(n, slot, kSlotDelete);
}

// Defines a list in two exchanges: the first announces its total size and brings back the
// controller's number for it, the second sends the members under that number. The caller receives
// the position in the session's table instead, and ListOf translates it on later calls.
LONG HctDefineAddressList(LONG session, const HctAddressListDefinition* definition, LONG* listNumber, LONG mode) {
    Lock lock(Gate());
    if (!EnsureInitialised()) return kHctInitFailed;
    Count(kStatDefineList);
    if (mode != 0) return kHctUnsupported;
    if (definition == nullptr || listNumber == nullptr) return kHctNullPointer;
    int n = 0;
    if (const LONG refused = CheckSession(session, &n)) return refused;
    if (definition->count > 256) return kHctUnsupported;
    Toolkit& t = State();
    Session& s = t.sessions[n];
    // A slot with key 0 is free. Testing this first refuses a busy session before the list table
    // is touched.
    if (std::none_of(s.slots.begin(), s.slots.end(), [](const Slot& slot) { return slot.key == 0; })) {
        return kHctTooManyRequests;
    }
    const auto free = std::find_if(s.lists.begin(), s.lists.end(),
                                   [](const ListEntry& e) { return e.controllerNumber == kListFree; });
    if (free == s.lists.end()) return kHctTooManyLists;

    std::vector<ListMember> members;
    DWORD byteTotal = 0;
    for (WORD i = 0; i < definition->count; ++i) {
        const HctListEntry& e = definition->entries[i];
        const auto units = UnitCount(e.selector, e.kind, e.count);
        // A member's length travels in one byte.
        if (!units || *units >= 256) return kHctTooMuchData;
        byteTotal += ByteCount(e.selector, *units);
        members.push_back({e.selector, e.offset, static_cast<BYTE>(*units)});
    }
    // Each member adds 4 bytes to its data and the list adds 12: 10 members with 20 data bytes
    // make 20 + 40 + 12 = 72.
    const DWORD listTotal = byteTotal + 4 * definition->count + 12;
    // Only a session with neither extended addressing nor the attribute has this lower limit;
    // there 10 members leave 250 - 12 - 40 = 198 bytes for data.
    if (s.extended == 0 && s.attribute == 0 && listTotal > 250) return kHctTooMuchData;
    // The total travels in 16 bits; a list read returns at most the largest request.
    if (listTotal > 0xFFFF || byteTotal > static_cast<DWORD>(kHctMaxRequestBytes)) return kHctTooMuchData;

    ListEntry& entry = *free;
    const LONG number = static_cast<LONG>(free - s.lists.begin()) + 1;
    // Marked taken while the controller is asked, so no other definition takes the same entry.
    entry.controllerNumber = kListRefused;
    entry.byteTotal = byteTotal;
    OutgoingMessage first = DefineListFirst(t.counter, s.link, static_cast<WORD>(listTotal), s.extended != 0);
    Pending firstPending = Into(kSlotDefineFirst, nullptr, 0);
    // The reply's number goes straight into the table entry, which outlives this call, and the
    // test after Complete reads it there.
    firstPending.listNumber = &entry.controllerNumber;
    int slot = -1;
    if (const LONG sent = Send(n, first, firstPending, &slot)) {
        entry = ListEntry{};
        return sent;
    }
    const LONG defined = Complete(n, slot, kSlotDefineFirst);
    // The number is tested as well as the result: an entry still at kListRefused has received no
    // usable number. The session's state comes first, since the wait may have ended because the
    // link was lost.
    if (s.state != kSessionConnected || defined != kHctDone || entry.controllerNumber >= kListRefused) {
        if (s.state == kSessionConnected) entry = ListEntry{};
        if (defined == kHctTimedOut) return kHctTimedOut;
        // A lost session has taken its lists with it; the driver status says why the link went.
        return kHctDriverError;
    }
    // Bytes 2 to 8 of the definition go into the second message as they lie in memory, so the
    // layout of HctAddressListDefinition is part of what is sent.
    const BYTE* head = reinterpret_cast<const BYTE*>(definition) + 2;
    OutgoingMessage second = DefineListSecond(t.counter, s.link, entry.controllerNumber,
                                              std::span<const BYTE, 7>(head, 7), members, s.extended != 0);
    if (const LONG sent = Send(n, second, Into(kSlotDefineSecond, nullptr, 0), &slot)) {
        entry = ListEntry{};
        return sent;
    }
    *listNumber = number;
    // The caller's listNumber is already set at this point, so it may be used only when the call
    // returns kHctDone.
    const LONG result = Complete(n, slot, kSlotDefineSecond);
    if (result == kHctDone) return kHctDone;
    // The controller may already hold the list under its number, so it is deleted there and the
    // entry is freed with it. The call takes the gate a second time, which works only because the
    // mutex is recursive. Its own result is dropped in favour of the error that led here.
    if (s.state == kSessionConnected) HctDeleteAddressList(session, number, 0);
    return result == kHctTimedOut ? kHctTimedOut : kHctFailed;
}
