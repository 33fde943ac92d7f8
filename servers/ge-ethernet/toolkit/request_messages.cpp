/*
 * Turns the arguments of a service call into a header and, where needed, a data block. The message
 * builders go through Start, which has BuildRequest lay the template, the next counter value and
 * the link address into a zeroed header; each builder then overwrites the bytes its service needs.
 * Builders with a data block record its length once the block is complete. The only state touched
 * outside the message is the caller's counter, which moves on by one for each message built,
 * whether or not it is sent.
 */
#include "servers/ge-ethernet/toolkit/request_messages.h"

#include <algorithm>

namespace qy::hct {

namespace {

// Call this after the last change to data: the header keeps the size as it was at that moment.
void SetDataLength(OutgoingMessage& message) {
    PutDword(&message.header[kAtDataLength], static_cast<DWORD>(message.data.size()));
}

// Uses up a counter value, so a builder calls it once per message. The data starts empty.
OutgoingMessage Start(RequestCounter& counter, const LinkAddress& link, Template which) {
    OutgoingMessage message;
    message.header = BuildRequest(counter, link, which);
    return message;
}

// Extended sessions address lists through bytes 8, 10 and 16 or 17 of the header.
void ListAddressing(Header& header, BYTE a, BYTE b, std::size_t at, BYTE value) {
    header[kAtAddressA] = a;
    header[kAtAddressB] = b;
    header[at] = value;
}

// A request on a defined list (read, delete): the controller's list number in byte 43; on extended sessions
// addressing bytes 8 and 10 and one more (at, not 0).
OutgoingMessage OnList(RequestCounter& counter, const LinkAddress& link, Template which, BYTE controllerNumber,
                       std::size_t at, BYTE value) {
    OutgoingMessage message = Start(counter, link, which);
    message.header[43] = controllerNumber;
    // Zero marks a session that is not extended; its addressing bytes stay as BuildRequest set
    // them.
    if (at != 0) ListAddressing(message.header, 7, 19, at, value);
    return message;
}

// The short-form reads: what to read in byte 43, where in 44..45 and how much in 46..47.
OutgoingMessage ShortRead(RequestCounter& counter, const LinkAddress& link, Template which, BYTE what, WORD offset,
                          WORD amount) {
    OutgoingMessage message = Start(counter, link, which);
    message.header[43] = what;
    PutWord(&message.header[44], offset);
    PutWord(&message.header[46], amount);
    return message;
}

}  // namespace

Header BuildRequest(RequestCounter& counter, const LinkAddress& link, Template which) {
    Header header{};
    header[kAtType] = kMessageRequest;
    header[kAtDataMode] = 1;
    header[kAtAddressD] = 1;
    const auto& bytes = TemplateBytes(which);
    std::copy(bytes.begin(), bytes.end(), header.begin() + kAtTemplate);
    // The counter (byte 30) and the link address (36..39) lie inside the template's range 24..55,
    // so both are written after the template; the other way round the copy would overwrite them.
    header[kAtCounter] = counter.Take();
    std::copy(link.begin(), link.end(), header.begin() + kAtLinkAddress);
    return header;
}

OutgoingMessage PlainRequest(RequestCounter& counter, const LinkAddress& link, Template which) {
    return Start(counter, link, which);
}

OutgoingMessage ReadMemory(RequestCounter& counter, const LinkAddress& link, BYTE selector, WORD offset, WORD units) {
    return ShortRead(counter, link, Template::kT04, selector, offset, units);
}

OutgoingMessage ReadByName(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 16> names,
                           WORD offset, WORD units) {
    OutgoingMessage message = Start(counter, link, Template::kT06);
    // The names travel as a data block, so the data mode changes from BuildRequest's 1 to 2, and
    // offset and units go to 52 and 54 instead of the short form's 44 and 46.
    message.header[kAtDataMode] = 2;
    PutWord(&message.header[52], offset);
    PutWord(&message.header[54], units);
    message.data.assign(names.begin(), names.end());
    SetDataLength(message);
    return message;
}

OutgoingMessage ReadList(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber, bool extended) {
    // On extended sessions the 3 replaces the 1 that BuildRequest put in addressing byte D.
    // DeleteList puts a 4 in byte C instead and leaves D alone.
    return OnList(counter, link, Template::kT16, controllerNumber, extended ? std::size_t{kAtAddressD} : std::size_t{0}, 3);
}

OutgoingMessage ReadLimits(RequestCounter& counter, const LinkAddress& link, BYTE kindArgument, WORD offset,
                           WORD count) {
    return ShortRead(counter, link, Template::kT38, kindArgument, offset, count);
}

OutgoingMessage ReadNamed(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 8> name) {
    OutgoingMessage message = Start(counter, link, Template::kT27);
    // Fills 43..50 over the template's bytes; the span's fixed extent of 8 keeps the copy inside
    // the header without a run-time check.
    std::copy(name.begin(), name.end(), message.header.begin() + 43);
    return message;
}

OutgoingMessage WriteMemory(RequestCounter& counter, const LinkAddress& link, BYTE selector, WORD offset, WORD units,
                            std::span<const BYTE> bytes) {
    OutgoingMessage message = Start(counter, link, Template::kT07);
    Header& h = message.header;
    // The short form carries the bytes in the header at 48..55, the last eight of the template
    // area: 8 bytes just fit, 9 take the long form.
    if (bytes.size() <= 8) {
        h[kAtForm] = kFormShort;
        h[42] = 0x07;
        h[43] = selector;
        PutWord(&h[44], offset);
        PutWord(&h[46], units);
        std::copy(bytes.begin(), bytes.end(), h.begin() + 48);
        return message;
    }
    // The long form's length field has 16 bits, so the caller keeps a write below 65536 bytes.
    const auto length = static_cast<WORD>(bytes.size());
    h[kAtForm] = kFormLong;
    PutWord(&h[42], length);
    // The short form's places for offset and units are cleared of template bytes; in the long form
    // the 0x07, selector, offset and units sit eight bytes further on, at 50..55.
    std::fill(h.begin() + 44, h.begin() + 48, BYTE{0});
    h[48] = 1;
    h[49] = 1;
    h[50] = 0x07;
    h[51] = selector;
    PutWord(&h[52], offset);
    PutWord(&h[54], units);
    h[kAtDataMode] = 2;
    message.data.assign(bytes.begin(), bytes.end());
    SetDataLength(message);
    return message;
}

// Example: the 3 bits of 0x05 at shift 6 start as work = {0, 0x05, 0}. The loop gives 0x05 << 6
// cut to 0x40 for the first byte and 0x05 >> 2 = 0x01 for the second; the length is (3 + 6 + 7) /
// 8 = 2, so the result is {0x40, 0x01}.
std::vector<BYTE> AlignBitWrite(std::span<const BYTE> data, DWORD bits, int shift) {
    // The data one byte in behind a zero byte, shifted right by 8 - shift: the first data bit lands on bit
    // position shift of the first byte.
    const std::size_t dataBytes = (bits + 7) / 8;
    // One extra byte in front supplies the zeros below the first data bit, one behind gives the
    // last data byte a neighbour to read.
    std::vector<BYTE> work(dataBytes + 2, 0);
    // Data shorter than bits calls for is filled up with zeros.
    std::copy_n(data.begin(), std::min(dataBytes, data.size()), work.begin() + 1);
    // Bits beyond the last one written are cleared so that they cannot reach the controller.
    if (bits % 8 != 0) work[dataBytes] &= static_cast<BYTE>((1u << (bits % 8)) - 1);
    // Going upwards allows shifting in place: each step reads work[i + 1] before the next step
    // changes it.
    for (std::size_t i = 0; i + 1 < work.size(); ++i) {
        work[i] = static_cast<BYTE>((work[i] >> (8 - shift)) | (work[i + 1] << shift));
    }
    // Drops the tail bytes the shifted bits do not reach; they are 0 because the surplus bits were
    // masked. 3 bits at shift 1 need one byte, 8 bits at shift 1 need two.
    work.resize((bits + static_cast<DWORD>(shift) + 7) / 8);
    return work;
}

OutgoingMessage WriteByName(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 16> names,
                            WORD offset, WORD units, std::span<const BYTE> words) {
    OutgoingMessage message = Start(counter, link, Template::kT09);
    message.header[kAtDataMode] = 2;
    PutWord(&message.header[52], offset);
    PutWord(&message.header[54], units);
    message.data.assign(names.begin(), names.end());
    message.data.insert(message.data.end(), words.begin(), words.end());
    SetDataLength(message);
    // Counts the names as well as the words: 10 bytes of words give 26.
    PutWord(&message.header[42], static_cast<WORD>(message.data.size()));
    return message;
}

OutgoingMessage WriteValue(RequestCounter& counter, const LinkAddress& link, Template which, BYTE value) {
    OutgoingMessage message = Start(counter, link, which);
    // Only byte 43 differs between calls with the same template; the service itself is chosen by
    // which.
    message.header[43] = value;
    return message;
}

OutgoingMessage WriteSevenBytes(RequestCounter& counter, const LinkAddress& link, std::span<const BYTE, 7> bytes) {
    OutgoingMessage message = Start(counter, link, Template::kT24);
    // Starts at 44, so byte 43 keeps the template's value.
    std::copy(bytes.begin(), bytes.end(), message.header.begin() + 44);
    return message;
}

OutgoingMessage DeleteList(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber, bool extended) {
    return OnList(counter, link, Template::kT17, controllerNumber, extended ? std::size_t{kAtAddressC} : std::size_t{0}, 4);
}

OutgoingMessage DefineListFirst(RequestCounter& counter, const LinkAddress& link, WORD listTotal, bool extended) {
    OutgoingMessage message = Start(counter, link, Template::kT15);
    PutWord(&message.header[kAtListTotal], listTotal);
    PutWord(&message.header[44], listTotal);
    if (extended) {
        // A definition has its own addressing set, 3, 22 and 3 in bytes A, B and C and 20 in E,
        // unlike the 7 and 19 of OnList.
        ListAddressing(message.header, 3, 22, kAtAddressC, 3);
        message.header[kAtAddressE] = 20;
    }
    return message;
}

// The data is the 7 header bytes, three zeros, the entry count as a word and 4 bytes per member.
// Without extended addressing a 6-byte prefix with the controller's list number and a length goes
// in front; extended sessions carry the number in header byte 43 instead.
OutgoingMessage DefineListSecond(RequestCounter& counter, const LinkAddress& link, BYTE controllerNumber,
                                 std::span<const BYTE, 7> headerBytes, std::span<const ListMember> members,
                                 bool extended) {
    OutgoingMessage message = Start(counter, link, extended ? Template::kT48S : Template::kT48L);
    Header& h = message.header;
    const auto entries = static_cast<WORD>(members.size());
    std::vector<BYTE>& data = message.data;
    if (!extended) {
        data = {controllerNumber, 0, 0, 0, 0, 0};
        // The prefix's length leaves out the prefix itself: 12 is the 7 header bytes plus the 5
        // that follow them. Three members give 24, while the whole block is 30 bytes.
        PutWord(&data[4], static_cast<WORD>(entries * 4 + 12));
    }
    data.insert(data.end(), headerBytes.begin(), headerBytes.end());
    data.insert(data.end(), {0, 0, 0, 0, 0});
    // Overwrites the last two of the five zeros just added. The place is counted from the end, so
    // this has to come before the members are appended.
    PutWord(&data[data.size() - 2], entries);
    for (const ListMember& member : members) {
        data.push_back(member.selector);
        // The offset goes out low byte first: 0x0123 becomes 0x23, 0x01.
        data.push_back(static_cast<BYTE>(member.offset & 0xFF));
        data.push_back(static_cast<BYTE>(member.offset >> 8));
        data.push_back(member.units);
    }
    // Taken after the last member, prefix included; both forms put it in the list total.
    const auto length = static_cast<WORD>(data.size());
    SetDataLength(message);
    PutWord(&h[kAtListTotal], length);
    if (extended) {
        h[43] = controllerNumber;
        h[kAtAddressA] = 7;
        h[kAtDataMode] = 3;
        h[kAtAddressB] = 19;
    } else {
        h[kAtDataMode] = 2;
        PutWord(&h[42], length);
        h[51] = controllerNumber;
    }
    return message;
}

OutgoingMessage Privilege(RequestCounter& counter, const LinkAddress& link, BYTE value) {
    OutgoingMessage message = Start(counter, link, Template::kT4F);
    // Replaces the message type BuildRequest set; the other builders keep kMessageRequest.
    message.header[kAtType] = kMessagePrivilege;
    message.header[43] = value;
    return message;
}

OutgoingMessage AttributeRead(RequestCounter& counter, const LinkAddress& link) {
    OutgoingMessage message = Start(counter, link, Template::kT61);
    // The payload is sent as zeros: it carries nothing the controller reads.
    message.data.assign(256, 0);
    SetDataLength(message);
    return message;
}

OutgoingMessage ModeChange(RequestCounter& counter, const LinkAddress& link, BYTE value) {
    return WriteValue(counter, link, Template::kT20, value);
}

}  // namespace qy::hct
