/*
 * Plays the controller's side of the protocol in memory, so that a client can be tested without
 * hardware. Answer takes a 56-byte request header and its data block, has CheckHeader compare them
 * byte by byte with the form expected for the service, and only then lets Carry act on the model
 * and build the reply. Memory, fault tables, clock and named blocks belong to the model, while
 * lists, the link byte and the addressing form belong to each session. A session must be greeted
 * first; the controller type read then settles whether it uses extended addressing, and with it
 * the form of the list messages. A list is defined in two messages before it can be read.
 */
#include "servers/ge-ethernet/tests/ge_controller.h"

#include <algorithm>
#include <stdexcept>

namespace ge_test {
namespace {

// Byte 31 of a request holds one of these two values and decides where the service number is: byte
// 42 in the short form, byte 50 in the long one.
constexpr std::uint8_t kShortForm = 0xC0;
constexpr std::uint8_t kLongForm = 0x80;
// Byte limit on the data of memory, list and block reads, and on a fault table reply with its
// header.
constexpr std::size_t kMaxRead = 2048;
constexpr std::size_t kAttributeBlock = 256;
// Each fault record is padded with zeros or cut to this length in a reply, whatever length the
// test stored.
constexpr std::size_t kFaultRecord = 42;
constexpr std::size_t kFaultHeader = 12;
constexpr std::size_t kNameListNames = 8;

using Template = std::array<std::uint8_t, 32>;  // header bytes 24..55

// The service templates, bytes 24..55 of each request header before its fields are written.
constexpr Template Short(std::uint8_t counter, std::uint8_t service, std::uint8_t b43 = 0,
                         std::array<std::uint8_t, 12> tail = {}) {
    // Index i is header byte 24 + i: t[6] is byte 30, t[7] byte 31, t[18] the service in byte 42,
    // and the tail starts at byte 44.
    Template t{};
    t[6] = counter;
    t[7] = kShortForm;
    // Bytes 36 and 37 of the link address. CheckTemplate passes over them and CheckHeader compares
    // them with the session, whose link byte can change.
    t[12] = 0x10;
    t[13] = 0x0E;
    t[16] = 1;
    t[17] = 1;
    t[18] = service;
    t[19] = b43;
    for (std::size_t i = 0; i < tail.size(); ++i) t[20 + i] = tail[i];
    return t;
}

// In the long form bytes 42 and 43 hold the length of the data block, low byte first, and the
// service moves to byte 50. Byte 40 stays 0 here, while the short form has 1 there.
constexpr Template Long(std::uint8_t service, std::uint8_t b42, std::uint8_t b43, std::uint8_t fill52) {
    Template t{};
    t[6] = 1;
    t[7] = kLongForm;
    t[12] = 0x10;
    t[13] = 0x0E;
    t[17] = 1;
    t[18] = b42;
    t[19] = b43;
    t[24] = 1;
    t[25] = 1;
    t[26] = service;
    for (std::size_t i = 28; i < 32; ++i) t[i] = fill52;
    return t;
}

// Bytes 44..55 of the write template (0x07): 42..47 are FF there, then 00 00 00 FF FF 00 FF FF.
constexpr Template WriteTemplate() {
    // Byte 42 holds 0xFF where other templates have the service number, so each layout built on
    // this one must list 42 among its written fields, or the comparison would refuse every write.
    Template t = Short(1, 0xFF, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF});
    return t;
}

// What CheckTemplate needs to judge a header: the fixed bytes, and the positions exempt from them
// because they vary with the request.
struct Layout {
    Template bytes;
    std::vector<std::size_t> fields;  // header positions the builder writes (not compared with the template)
};

// The template and written fields of a service in its form; nullopt for a service the controller does not
// know in that form.
std::optional<Layout> LayoutOf(std::uint8_t service, bool longForm) {
    // Both ends are included: range(52, 55) gives four positions.
    auto range = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> v;
        for (std::size_t i = from; i <= to; ++i) v.push_back(i);
        return v;
    };
    if (longForm) {
        switch (service) {
        // The length in bytes 42 and 43 is fixed at 16 here, because this request carries just the
        // 16-byte block name.
        case service::kReadBlockWords: return Layout{Long(0x06, 0x10, 0, 0xFF), range(52, 55)};
        case service::kWriteBlockWords: {
            auto fields = range(52, 55);
            // The length bytes become written fields for a block write, since its data grows with
            // the number of words.
            fields.insert(fields.end(), {42, 43});
            return Layout{Long(0x09, 0xFF, 0xFF, 0xFF), fields};
        }
        case service::kDefineListData: return Layout{Long(0x48, 0, 0, 0), {42, 43, 51}};
        case service::kWriteMemory: {
            // The long write starts from the short template and rewrites 31 and all of 42..55; 40..41 keep
            // the template's 01 01. Its fixed bytes (31, 44..50) are checked apart.
            auto fields = range(42, 55);
            // Byte 31 is 0xC0 in the short template but 0x80 in a long write, so it has to be
            // exempt.
            fields.push_back(31);
            return Layout{WriteTemplate(), fields};
        }
        default: return std::nullopt;
        }
    }
    switch (service) {
    case service::kBuffered: return Layout{Short(1, 0x01), {}};
    case service::kDeleteList: return Layout{Short(1, 0x17, 0xFF), {43}};
    case service::kDefineList:
        return Layout{Short(1, 0x15, 0x01, {0xFF, 0xFF, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0}), {44, 45}};
    case service::kDefineListData: return Layout{Short(1, 0x48, 0xFF), {43}};
    case service::kPrivilege: return Layout{Short(0, 0x4F, 0xFF), {43}};
    case service::kAttributes: return Layout{Short(0, 0x61), {}};
    case service::kModeChange: return Layout{Short(1, 0x20, 0xFF), {43}};
    case service::kReadMemory: return Layout{Short(1, 0x04), range(43, 47)};
    case service::kReadFaultTable: return Layout{Short(1, 0x38), range(43, 47)};
    case service::kReadList: return Layout{Short(1, 0x16, 0xFF), {43}};
    case service::kReadClock: return Layout{Short(1, 0x25), {}};
    case service::kControllerState: return Layout{Short(1, 0x00), {}};
    case service::kReadNamedBlock: return Layout{Short(1, 0x27), range(43, 50)};
    case service::kNameList: return Layout{Short(1, 0x03), {}};
    case service::kControllerType: return Layout{Short(1, 0x43), {}};
    case service::kWriteMemory: return Layout{WriteTemplate(), range(42, 47)};  // data bytes checked apart
    case service::kClearFaultTable: return Layout{Short(1, 0x39, 0xFF), {43}};
    case service::kWriteClock: return Layout{Short(1, 0x24, 0x01), range(44, 50)};
    case service::kWriteStateCommand: return Layout{Short(1, 0x23), {43}};
    default: return std::nullopt;
    }
}

// The enumerator's value is the index into memory_, so the enumeration and that container must
// keep the same order and size.
std::size_t SegmentIndex(Segment segment) { return static_cast<std::size_t>(segment); }

bool IsWord(Segment segment) { return segment == Segment::R || segment == Segment::AI || segment == Segment::AQ; }

// Takes exactly count bytes, zeros and blanks included, so a stored key must have the full length
// the request sends: 8 bytes for named blocks and 16 for block words.
std::string NameKey(const std::uint8_t* bytes, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

std::string Mismatch(std::size_t at, unsigned value, unsigned expected) {
    return "byte " + std::to_string(at) + " is " + std::to_string(value) + ", expected " + std::to_string(expected);
}

// Bytes a read of `units` at `offset` moves on the wire: words 2 each, bytes 1 each, bits from the first
// bit's byte (the first bit at position offset % 8) to the last bit's byte. nullopt for an unknown selector.
std::optional<std::size_t> WireBytes(std::uint8_t selector, std::size_t offset, std::size_t units) {
    const auto info = DescribeSelector(selector);
    if (!info) return std::nullopt;
    switch (info->unit) {
    case SelectorClass::Word: return 2 * units;
    case SelectorClass::Byte: return units;
    // Twelve bits from offset 5 give (5 + 12 + 7) / 8 = 3 bytes, though packed from bit 0 they
    // would need only 2.
    case SelectorClass::Bit: return (offset % 8 + units + 7) / 8;
    }
    return std::nullopt;
}

// The data bytes a write may carry. A bit write at bit offset s puts its first bit at position s of the
// first byte; the byte count is stated two ways (from the bits addressed, (bits + s + 7) / 8, or from the
// caller's whole data bytes shifted, one more when s is not 0), so both are taken and the bits past the
// last addressed one are ignored. Every other class has one exact count.
struct SizeRange {
    std::size_t least;
    std::size_t most;
};
std::optional<SizeRange> WriteBytes(std::uint8_t selector, std::size_t offset, std::size_t units) {
    const auto least = WireBytes(selector, offset, units);
    if (!least) return std::nullopt;
    // The selector is known here, since WireBytes returned a value for it, so the dereference is
    // valid.
    if (DescribeSelector(selector)->unit != SelectorClass::Bit) return SizeRange{*least, *least};
    // For 4 bits at offset 3 the addressed bits end within one byte, (3 + 4 + 7) / 8 = 1, while
    // the shifted data counts 1 + 1 = 2, so 1 or 2 bytes are accepted.
    const std::size_t shifted = (units + 7) / 8 + (offset % 8 != 0 ? 1 : 0);
    return SizeRange{*least, std::max(*least, shifted)};
}

// Declared ahead because CheckHeader, a member defined outside the unnamed namespace, calls these
// three before their definitions.
std::optional<std::string> CheckTemplate(const Layout& layout, std::uint8_t service, const Bytes& h);
std::optional<std::string> CheckAddressing(bool extended, std::uint8_t service, const Bytes& h, const Bytes& data);
std::optional<std::string> CheckDataBlock(std::uint8_t service, const Bytes& h, const Bytes& data);

}  // namespace

ControllerModel::ControllerModel() {
    for (std::size_t i = 0; i < memory_.size(); ++i) {
        // Each segment starts zeroed and large enough for every 16-bit offset to be a valid start:
        // 65536 units, at two bytes each for words. Only reads and writes running past the end are
        // refused until a test resizes it.
        memory_[i].assign(IsWord(static_cast<Segment>(i)) ? 2 * 65536 : 65536, 0);
    }
    controllerType.assign(40, 0);
    // Carry looks for the value 12 in byte 8 when the type is read and then switches the session
    // to extended addressing, so a new model is an extended one by default.
    controllerType[8] = 12;
    attributes.assign(16, 0);
    attributes[0] = 1;
    attributes[4] = 0x10;
    buffered.assign(4, 0);
}

// ---------------------------------------------------------------- memory

void ControllerModel::Write(Segment segment, std::size_t byteOffset, const std::uint8_t* bytes, std::size_t count) {
    Bytes& m = memory_.at(SegmentIndex(segment));
    // Written as a subtraction so that a huge count cannot wrap the sum and pass. This access
    // throws on a bad range, whereas a client's request goes through Locate and ends in a refusal.
    if (byteOffset > m.size() || count > m.size() - byteOffset) throw std::out_of_range("past the segment's end");
    std::copy(bytes, bytes + count, m.begin() + static_cast<std::ptrdiff_t>(byteOffset));
}

Bytes ControllerModel::Read(Segment segment, std::size_t byteOffset, std::size_t count) const {
    const Bytes& m = memory_.at(SegmentIndex(segment));
    if (byteOffset > m.size() || count > m.size() - byteOffset) throw std::out_of_range("past the segment's end");
    return Bytes(m.begin() + static_cast<std::ptrdiff_t>(byteOffset),
                 m.begin() + static_cast<std::ptrdiff_t>(byteOffset + count));
}

// Growing adds zeros and shrinking drops the bytes past the new end. Lists already defined over
// dropped bytes stay defined, but ReadList refuses them.
void ControllerModel::SetSegmentSize(Segment segment, std::size_t bytes) {
    memory_.at(SegmentIndex(segment)).resize(bytes, 0);
    if (segment == Segment::Probe) UpdateProbe();
}

// Mirrors the sizes of the fault tables into the probe segment, the second table at byte 12 and
// the first at byte 14. A change to a table without this call leaves the old counts readable
// there.
void ControllerModel::UpdateProbe() {
    Bytes& probe = memory_[SegmentIndex(Segment::Probe)];
    // Both counts end at byte 15; a segment resized below 16 bytes is left as it is.
    if (probe.size() < 16) return;
    PutLe16(probe, 12, static_cast<std::uint16_t>(faultTables[1].size()));
    PutLe16(probe, 14, static_cast<std::uint16_t>(faultTables[0].size()));
}

// Turns a request's address into a checked range of bytes. Reads, writes and list entries all pass
// through here, so an unknown selector, a count of zero or a range beyond the segment is stopped
// before memory is touched.
std::optional<ControllerModel::Span> ControllerModel::Locate(std::uint8_t selector, std::size_t offset,
                                                             std::size_t units) const {
    const auto info = DescribeSelector(selector);
    if (!info || units == 0) return std::nullopt;
    const bool bits = info->unit == SelectorClass::Bit;
    const std::size_t perUnit = info->unit == SelectorClass::Word ? 2 : 1;
    // Word offset 99 with one unit gives byte 198 and 2 bytes. Four bits from offset 13 give byte
    // 1 and (5 + 4 + 7) / 8 = 2 bytes, because bit 16 lies in byte 2.
    const Span span{info->segment, bits ? offset / 8 : perUnit * offset, *WireBytes(selector, offset, units),
                    info->unit, bits ? offset : 0, bits ? units : 0};
    const std::size_t size = memory_[SegmentIndex(info->segment)].size();
    if (span.byte > size || span.count > size - span.byte) return std::nullopt;
    return span;
}

// Gives the bytes as they lie in memory, so the first bit of a bit read stays at position offset %
// 8 and neighbouring bits come along. ReadPacked shifts them down instead.
Bytes ControllerModel::ReadSpan(const Span& span) const { return Read(span.segment, span.byte, span.count); }

// Moves the first addressed bit to bit 0 and leaves the unused high bits of the last byte at 0.
// List replies need this, since every entry there starts on a byte of its own.
Bytes ControllerModel::ReadPacked(const Span& span) const {
    if (span.unit != SelectorClass::Bit) return ReadSpan(span);
    const Bytes& m = memory_[SegmentIndex(span.segment)];
    Bytes out((span.bits + 7) / 8, 0);
    for (std::size_t j = 0; j < span.bits; ++j) {
        const std::size_t bit = span.bitOffset + j;
        if ((m[bit / 8] >> (bit % 8)) & 1) out[j / 8] = static_cast<std::uint8_t>(out[j / 8] | (1u << (j % 8)));
    }
    return out;
}

void ControllerModel::WriteSpan(const Span& span, const std::uint8_t* data) {
    Bytes& m = memory_[SegmentIndex(span.segment)];
    if (span.unit != SelectorClass::Bit) {
        std::copy(data, data + span.count, m.begin() + static_cast<std::ptrdiff_t>(span.byte));
        return;
    }
    // Only the addressed bits change: the neighbours in the first and last byte keep their values.
    const std::size_t shift = span.bitOffset % 8;
    for (std::size_t j = 0; j < span.bits; ++j) {
        // The data is aligned like the memory it goes to. For offset 13 the shift is 5: the first
        // bit comes from bit 5 of data byte 0, the fourth from bit 0 of data byte 1, and they land
        // in memory bits 13 and 16.
        const std::size_t source = shift + j;
        const bool on = (data[source / 8] >> (source % 8)) & 1;
        const std::size_t bit = span.bitOffset + j;
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        m[bit / 8] = static_cast<std::uint8_t>(on ? (m[bit / 8] | mask) : (m[bit / 8] & ~mask));
    }
}

// ---------------------------------------------------------------- replies

Bytes ControllerModel::Reply(const Bytes& request, std::uint8_t statusByte) const {
    Bytes reply(kHeaderSize, 0);
    reply[0] = kTypeReply;
    // Bytes 2 and 3 are copied back from the request, and CheckHeader puts no condition on them.
    reply[2] = request[2];
    reply[3] = request[3];
    reply[31] = statusByte;
    // The status starts at byte 50, right after the six bytes DoneInline may fill. It must fit in
    // six bytes itself, as the header ends at 55.
    std::copy(status.begin(), status.end(), reply.begin() + 50);
    return reply;
}

// Takes six bytes at most: a seventh would overwrite the status at byte 50.
Bytes ControllerModel::DoneInline(const Bytes& request, const Bytes& bytes) const {
    Bytes reply = Done(request);
    std::copy(bytes.begin(), bytes.end(), reply.begin() + 44);
    return reply;
}

Bytes ControllerModel::DoneWithData(const Bytes& request, const Bytes& data) const {
    Bytes reply = Reply(request, kStatusDoneWithData);
    // Bytes 4 to 7 tell the client how many data bytes follow the header.
    PutLe32(reply, 4, static_cast<std::uint32_t>(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// A read's bytes go inline (44..49) when they fit in six, else after the header: the reply rule reads either.
Bytes ControllerModel::ReadReply(const Bytes& request, const Bytes& bytes) const {
    return bytes.size() <= 6 ? DoneInline(request, bytes) : DoneWithData(request, bytes);
}

// The refusal's reason is the pair of codes in bytes 42 and 43; no data follows.
Bytes ControllerModel::Refusal(const Bytes& header, ErrorCode code) const {
    Bytes reply = Reply(header, kStatusRefused);
    reply[42] = code.major;
    reply[43] = code.minor;
    return reply;
}

// Judges the hello only. It does not mark the session as greeted, which CheckHeader demands before
// any request.
Bytes ControllerModel::AnswerHello(const Bytes& header, HelloAnswer how, AnswerNote& note) const {
    Bytes answer(kHeaderSize, 0);
    answer[0] = kTypeHelloAnswer;
    if (std::any_of(header.begin(), header.end(), [](std::uint8_t b) { return b != 0; })) {
        note.malformed = true;
        note.reason = "a hello whose header is not all zero";
        return answer;  // bit 0 of byte 8 clear: not accepted
    }
    // A hello turned down on the test's wish is not noted as malformed, so the two cases can be
    // told apart.
    answer[8] = how == HelloAnswer::Accept ? 1 : 0;
    return answer;
}

// ---------------------------------------------------------------- checks

std::optional<std::uint8_t> ControllerModel::ServiceOf(const Bytes& header) {
    // A header that is too short has no service, just like one with an unknown form byte.
    if (header.size() < kHeaderSize) return std::nullopt;
    if (header[31] == kShortForm) return header[42];
    if (header[31] == kLongForm) return header[50];
    return std::nullopt;
}

std::optional<std::string> ControllerModel::CheckHeader(const SessionState& session, const Bytes& h,
                                                        const Bytes& data) const {
    // The checks run from the general to the particular and stop at the first mismatch, whose text
    // is returned; nullopt means the request is well formed. Later checks rely on earlier ones:
    // the layout needs the service, and the service needs the form.
    if (!session.greeted) return "a request before the hello was answered";
    const auto service = ServiceOf(h);
    if (!service) return "byte 31 is " + std::to_string(h[31]) + ": neither the short (0xC0) nor the long (0x80) form";
    const bool longForm = h[31] == kLongForm;
    const auto layout = LayoutOf(*service, longForm);
    if (!layout) return "service " + std::to_string(*service) + (longForm ? " in the long form" : "") + " is unknown";
    if (auto wrong = CheckTemplate(*layout, *service, h)) return wrong;
    // The expected link byte is the session's, so after a mode change a client still sending the
    // former address is refused.
    if (h[36] != 16 || h[37] != session.linkByte || h[38] != 0 || h[39] != 0) {
        return "link address " + std::to_string(h[36]) + "," + std::to_string(h[37]) + "," + std::to_string(h[38]) + "," +
               std::to_string(h[39]) + ", expected 16," + std::to_string(session.linkByte) + ",0,0";
    }
    // The neighbouring positions 8 to 10, 12, 13 and 16 to 18 are left out because CheckAddressing
    // gives them values that depend on the service.
    for (const std::size_t at : {1u, 11u, 14u, 15u, 19u, 20u, 21u, 22u, 23u}) {
        if (h[at] != 0) return Mismatch(at, h[at], 0) + " (reserved)";
    }
    // The privilege request is the one service with its own message type in byte 0.
    const std::uint8_t type = *service == service::kPrivilege ? kTypePrivilege : kTypeRequest;
    if (h[0] != type) return Mismatch(0, h[0], type) + " (message type of service " + std::to_string(*service) + ")";
    if (auto wrong = CheckAddressing(session.extended, *service, h, data)) return wrong;
    return CheckDataBlock(*service, h, data);
}

namespace {

// Bytes 24..55: the template, but for the builder's fields, the counter (30) and the link address (36..39).
// A short write's data fills 48.. for its byte count and the template's bytes stay after it.
std::optional<std::string> CheckTemplate(const Layout& layout, std::uint8_t service, const Bytes& h) {
    const bool shortWrite = service == service::kWriteMemory && h[31] == kShortForm;
    // With this start value the exemption for write data covers nothing; only a short write moves
    // it.
    std::size_t templateFrom = kHeaderSize;
    if (shortWrite) {
        const auto bytes = WriteBytes(h[43], Le16(h, 44), Le16(h, 46));
        if (bytes && bytes->least > 8) return "a short-form write of " + std::to_string(bytes->least) + " bytes (at most 8 fit)";
        // Three words take 6 bytes, 48 to 53, so 54 and 55 must still show the template. For an
        // unknown selector all eight positions are exempt, which lets the request go on to Locate
        // and be refused as a bad address, not as malformed.
        templateFrom = 48 + (bytes ? std::min<std::size_t>(bytes->most, 8) : 8);
    }
    for (std::size_t at = 24; at < kHeaderSize; ++at) {
        if (at == 30 || (at >= 36 && at <= 39)) continue;
        if (std::find(layout.fields.begin(), layout.fields.end(), at) != layout.fields.end()) continue;
        if (shortWrite && at >= 48 && at < templateFrom) continue;
        // The template array begins at header byte 24, hence the shift of the index.
        if (h[at] != layout.bytes[at - 24]) return Mismatch(at, h[at], layout.bytes[at - 24]) + " (template)";
    }
    return std::nullopt;
}

// The data mode (9) and the addressing bytes (8, 10, 12..13, 16..18), by service and the session's form.
std::optional<std::string> CheckAddressing(bool extended, std::uint8_t service, const Bytes& h, const Bytes& data) {
    const bool longForm = h[31] == kLongForm;
    // These are the values for most services: mode 2 when a data block follows in the long form, 1
    // in the short form, and plain addressing. The cases below change them where a list service
    // needs it.
    std::uint8_t mode = longForm ? 2 : 1;
    std::array<std::uint8_t, 5> addressing{0, 0, 0, 1, 0};  // 8, 10, 16, 17, 18
    std::size_t listTotal = 0;                                // 12..13
    switch (service) {
    case service::kDefineList:
        listTotal = Le16(h, 44);
        if (extended) addressing = {3, 22, 3, 1, 20};
        break;
    case service::kDefineListData:
        // The two flags must differ: an extended session sends the entries in the short form, any
        // other in the long form. Equal flags therefore mean the wrong form.
        if (longForm == extended) {
            return extended ? "define message 2 in the long form on an extended session"
                            : "define message 2 in the short form on a session without extended addressing";
        }
        listTotal = data.size();
        // Mode 3 marks a short header that is nevertheless followed by a data block.
        mode = longForm ? 2 : 3;
        if (extended) addressing = {7, 19, 0, 1, 0};
        break;
    case service::kReadList:
        if (extended) addressing = {7, 19, 0, 3, 0};
        break;
    case service::kDeleteList:
        if (extended) addressing = {7, 19, 4, 1, 0};
        break;
    default: break;
    }
    if (h[9] != mode) return Mismatch(9, h[9], mode) + " (data mode)";
    // Same order as the addressing array; the two have to be changed together.
    const std::array<std::size_t, 5> where{8, 10, 16, 17, 18};
    for (std::size_t i = 0; i < where.size(); ++i) {
        if (h[where[i]] != addressing[i]) {
            return Mismatch(where[i], h[where[i]], addressing[i]) + (extended ? " (addressing, extended session)" : " (addressing)");
        }
    }
    // The total stays 0 for every service but the two that define a list, so these bytes must be 0
    // elsewhere.
    if (Le16(h, 12) != listTotal) return "bytes 12..13 hold " + std::to_string(Le16(h, 12)) + ", expected " + std::to_string(listTotal);
    return std::nullopt;
}

// The data block each service carries, and the long form's own length and fixed bytes.
std::optional<std::string> CheckDataBlock(std::uint8_t service, const Bytes& h, const Bytes& data) {
    const bool longForm = h[31] == kLongForm;
    std::size_t expected = 0;
    switch (service) {
    case service::kReadBlockWords: expected = 16; break;
    // The 16-byte block name, then two bytes for each word counted in bytes 54 and 55.
    case service::kWriteBlockWords: expected = 16 + 2 * static_cast<std::size_t>(Le16(h, 54)); break;
    case service::kAttributes: expected = kAttributeBlock; break;
    // Any length passes here, because DefineListData compares it with the entry count itself.
    case service::kDefineListData: expected = data.size(); break;
    case service::kWriteMemory:
        // A short write has its data in the header, so the expected block stays empty.
        if (!longForm) break;
        // An unknown selector gives no size to compare with; Locate refuses that request later.
        if (const auto bytes = WriteBytes(h[51], Le16(h, 52), Le16(h, 54));
            bytes && (data.size() < bytes->least || data.size() > bytes->most)) {
            return "a long-form write carries " + std::to_string(data.size()) + " data bytes for " +
                   std::to_string(bytes->least) + (bytes->most != bytes->least ? " or " + std::to_string(bytes->most) : "");
        }
        // The form follows the bytes sent, not the units. For 57 bits at offset 1 both 8 and 9
        // bytes are valid, and the client must use the short form for 8 and the long form for 9.
        if (data.size() <= 8) return "a long-form write of " + std::to_string(data.size()) + " bytes (8 or fewer go in the short form)";
        if (h[44] || h[45] || h[46] || h[47] || h[48] != 1 || h[49] != 1) return "bytes 44..49 of a long-form write are not 0 0 0 0 1 1";
        expected = data.size();
        break;
    default: break;
    }
    if (data.size() != expected) {
        return "service " + std::to_string(service) + " carries " + std::to_string(data.size()) + " data bytes, expected " +
               std::to_string(expected);
    }
    // Every long request states its block length a second time in the header, and the two must
    // agree.
    if (longForm && Le16(h, 42) != data.size()) {
        return "bytes 42..43 hold " + std::to_string(Le16(h, 42)) + ", the data block has " + std::to_string(data.size());
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- answering

Bytes ControllerModel::Answer(SessionState& session, const Bytes& header, const Bytes& data, AnswerNote& note) {
    // A malformed request is answered without reaching Carry, so it changes neither the model nor
    // the session. Here both flags are set; a well-formed request that Carry turns down sets only
    // refused.
    if (auto reason = CheckHeader(session, header, data)) {
        note.malformed = true;
        note.refused = true;
        note.reason = *reason;
        return Refusal(header, kErrorMalformed);
    }
    Bytes reply = Carry(session, header, data, note);
    // Read from the finished reply, so the individual handlers need not set the flag themselves.
    if (reply.size() >= kHeaderSize && reply[31] == kStatusRefused) note.refused = true;
    return reply;
}

// Runs only after CheckHeader has accepted the request: the service is dereferenced and fixed
// positions in header and data are read without further checks.
Bytes ControllerModel::Carry(SessionState& session, const Bytes& h, const Bytes& data, AnswerNote& note) {
    const bool longForm = h[31] == kLongForm;
    switch (*ServiceOf(h)) {
    case service::kReadMemory: return ReadMemory(h, h[43], Le16(h, 44), Le16(h, 46));
    case service::kWriteMemory:
        // In the long form the selector, offset and count are in bytes 51 to 55 and the data
        // follows the header; in the short form they are in 43 to 47 and the data starts at byte
        // 48.
        if (longForm) return WriteMemory(h, h[51], Le16(h, 52), Le16(h, 54), data.data());
        return WriteMemory(h, h[43], Le16(h, 44), Le16(h, 46), h.data() + 48);
    case service::kReadBlockWords: return BlockRead(h, data);
    case service::kWriteBlockWords: return BlockWrite(h, data);
    case service::kDefineList: return DefineList(session, h, note);
    case service::kDefineListData: return DefineListData(session, h, data, note);
    case service::kReadList: return ReadList(session, h, note);
    case service::kDeleteList: return DeleteList(session, h, note);
    case service::kControllerState: return Done(h);
    case service::kWriteStateCommand:
        // The command is kept for the test to read; what each value does to the controller is not the
        // client's concern, so the state bits stay as the test set them.
        if (h[43] > 6) return Refusal(h, kErrorBadValue);
        lastStateCommand = h[43];
        return Done(h);
    case service::kWriteClock:
        // Seven bytes, 44 to 50, are stored as sent; the clock does not advance, so a later read
        // returns the same values.
        std::copy(h.begin() + 44, h.begin() + 51, clock.begin());
        return Done(h);
    case service::kReadClock: return DoneWithData(h, Bytes(clock.begin(), clock.end()));
    case service::kControllerType: {
        // The length is tested first because a test may have set a shorter type. Each read decides
        // anew, so the session's form follows the type it was last told.
        session.extended = controllerType.size() > 8 && controllerType[8] == 12;
        return DoneWithData(h, controllerType);
    }
    case service::kAttributes: return DoneWithData(h, attributes);
    case service::kBuffered: return DoneWithData(h, buffered);
    case service::kPrivilege:
        lastPrivilege = h[43];
        return Done(h);
    case service::kModeChange: {
        Bytes reply = Done(h);
        if (h[43] == 1) {
            reply[46] = modeAnswer;
            // The new address applies from the next request on; this one was still checked against
            // the old byte. An answer of 7 gives link byte 14.
            session.linkByte = static_cast<std::uint8_t>(2 * modeAnswer);
        } else if (h[43] == 4) {
            reply[46] = 7;  // the client goes back to 14 without reading it: the answer that means 14
            session.linkByte = 14;
        } else {
            return Refusal(h, kErrorBadValue);
        }
        return reply;
    }
    case service::kNameList: {
        // Two bytes are held free for the count, which is known only after the loop.
        Bytes out(2, 0);
        std::size_t count = 0;
        for (const auto& [name, block] : namedBlocks) {
            // Names after the eighth are left out, and the count covers only the names sent.
            if (count == kNameListNames) break;
            out.insert(out.end(), name.begin(), name.end());
            ++count;
        }
        PutLe16(out, 0, static_cast<std::uint16_t>(count));
        return DoneWithData(h, out);
    }
    case service::kReadNamedBlock: {
        const auto found = namedBlocks.find(NameKey(h.data() + 43, 8));
        if (found == namedBlocks.end()) return Refusal(h, kErrorUnknownName);
        return DoneWithData(h, found->second);
    }
    case service::kReadFaultTable: return FaultTableRead(h);
    case service::kClearFaultTable:
        // Tables are numbered from 1 in requests and from 0 in the array, so any other number has
        // to be refused before the index is formed.
        if (h[43] != 1 && h[43] != 2) return Refusal(h, kErrorBadValue);
        faultTables[h[43] - 1].clear();
        // Without this the probe segment would go on showing faults that have been cleared.
        UpdateProbe();
        return Done(h);
    default: return Refusal(h, kErrorUnknownService);
    }
}

Bytes ControllerModel::ReadMemory(const Bytes& h, std::uint8_t selector, std::uint16_t offset, std::uint16_t units) {
    const auto span = Locate(selector, offset, units);
    if (!span) return Refusal(h, kErrorBadAddress);
    // The limit is on bytes, not units: 1024 words are 2048 bytes and pass, 1025 are refused.
    if (span->count > kMaxRead) return Refusal(h, kErrorTooLong);
    return ReadReply(h, ReadSpan(*span));
}

Bytes ControllerModel::WriteMemory(const Bytes& h, std::uint8_t selector, std::uint16_t offset, std::uint16_t units,
                                   const std::uint8_t* data) {
    // The whole range is located before the first byte is written, so a refused write leaves
    // memory unchanged.
    const auto span = Locate(selector, offset, units);
    if (!span) return Refusal(h, kErrorBadAddress);
    WriteSpan(*span, data);
    return Done(h);
}

// First of the two definition messages: it reserves a number and remembers the announced total.
// The list cannot be read until DefineListData has filled it in.
Bytes ControllerModel::DefineList(SessionState& session, const Bytes& h, AnswerNote& note) {
    const std::uint16_t total = Le16(h, 44);
    if (session.lists.size() >= listsPerSession) return Refusal(h, kErrorNoListSpace);
    // 12 bytes is the list header alone, so a smaller total cannot describe a list.
    if (total > maxListTotal || total < 12) return Refusal(h, kErrorBadList);
    std::uint8_t number = kFirstListNumber;
    while (session.lists.count(number) != 0) ++number;
    session.lists[number].total = total;
    note.listsDelta = 1;
    Bytes reply = Done(h);
    reply[44] = number;
    return reply;
}

// Second definition message. It works through the whole block before storing anything, so after a
// refusal the list is still reserved and undefined, and the client can send the message again.
Bytes ControllerModel::DefineListData(SessionState& session, const Bytes& h, const Bytes& data, AnswerNote& note) {
    const bool longForm = h[31] == kLongForm;
    const std::uint8_t number = longForm ? h[51] : h[43];
    const auto found = session.lists.find(number);
    // A list can be filled in once; to change it, the client deletes it and defines a new one.
    if (found == session.lists.end() || found->second.defined) return Refusal(h, kErrorUnknownList);
    std::size_t at = 0;
    if (longForm) {
        // The prefix: the list's number, 0, 0, 0, then the entries' bytes + 12.
        if (data.size() < 6 + 12 || data[0] != number || data[1] || data[2] || data[3]) return Refusal(h, kErrorBadList);
        if (Le16(data, 4) != data.size() - 6) return Refusal(h, kErrorBadList);
        at = 6;
    }
    if (data.size() < at + 12) return Refusal(h, kErrorBadList);
    // The list header: definition byte 2, definition bytes 3..8, three zeros, the entry count.
    if (data[at + 7] || data[at + 8] || data[at + 9]) return Refusal(h, kErrorBadList);
    const std::size_t count = Le16(data, at + 10);
    at += 12;
    // Each entry takes exactly 4 bytes, so a block that is too short or has bytes left over is
    // refused.
    if (count == 0 || data.size() - at != 4 * count) return Refusal(h, kErrorBadList);
    std::vector<SessionState::ListEntry> entries;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i, at += 4) {
        // The unit count is a single byte, which limits an entry to 255 units; the offset takes
        // two bytes.
        SessionState::ListEntry e{data[at], Le16(data, at + 1), data[at + 3]};
        const auto span = Locate(e.selector, e.offset, e.units);
        if (!span) return Refusal(h, kErrorBadAddress);
        // Counts what ReadPacked will return. Four bits at offset 13 touch 2 bytes of memory but
        // add only 1 to the list's data.
        bytes += span->unit == SelectorClass::Bit ? (span->bits + 7) / 8 : span->count;
        entries.push_back(e);
    }
    // The total announced in the first message must match the data, 4 bytes per entry and the
    // 12-byte header. Two entries of one word each give 4 + 8 + 12 = 24.
    if (found->second.total != bytes + 4 * count + 12) return Refusal(h, kErrorBadList);
    if (bytes > kMaxRead) return Refusal(h, kErrorTooLong);
    found->second.defined = true;
    found->second.entries = std::move(entries);
    note.listDefined = true;
    return Done(h);
}

// The list stores addresses, not values, so each read fetches the current memory and returns the
// entries in the order they were defined.
Bytes ControllerModel::ReadList(SessionState& session, const Bytes& h, AnswerNote& note) const {
    const auto found = session.lists.find(h[43]);
    if (found == session.lists.end() || !found->second.defined) return Refusal(h, kErrorUnknownList);
    Bytes out;
    // Without extended addressing the data starts with six bytes the client drops unread; they carry the
    // list's number, three zeros and the byte total, as the long-form definition's prefix does.
    if (!session.extended) out.assign({h[43], 0, 0, 0, 0, 0});
    for (const auto& e : found->second.entries) {
        const auto span = Locate(e.selector, e.offset, e.units);
        if (!span) return Refusal(h, kErrorBadAddress);  // the segment shrank since the definition
        const Bytes part = ReadPacked(*span);
        out.insert(out.end(), part.begin(), part.end());
    }
    // The size covers the entries' data only, without the six prefix bytes.
    if (!session.extended) PutLe16(out, 4, static_cast<std::uint16_t>(out.size() - 6));
    note.listRead = true;
    return DoneWithData(h, out);
}

Bytes ControllerModel::DeleteList(SessionState& session, const Bytes& h, AnswerNote& note) {
    // Also removes a list that was reserved but has no entries yet.
    if (session.lists.erase(h[43]) == 0) return Refusal(h, kErrorUnknownList);
    note.listDeleted = true;
    note.listsDelta = -1;
    return Done(h);
}

Bytes ControllerModel::FaultTableRead(const Bytes& h) const {
    const std::uint8_t kind = h[43];
    if (kind != 1 && kind != 2) return Refusal(h, kErrorBadValue);
    const auto& table = faultTables[kind - 1];
    const std::size_t offset = Le16(h, 44);
    const std::size_t wanted = Le16(h, 46);
    // An offset at or past the end gives an empty reply, not a refusal. With 10 records, offset 8
    // and 5 wanted, the client gets min(5, 2) = 2.
    const std::size_t count = offset >= table.size() ? 0 : std::min(wanted, table.size() - offset);
    // At most 48 records fit: 12 + 42 * 48 = 2028, while 49 would make 2070.
    if (kFaultHeader + kFaultRecord * count > kMaxRead) return Refusal(h, kErrorTooLong);
    // Header: records in the table, records in this reply, then zeros.
    Bytes out(kFaultHeader, 0);
    PutLe16(out, 0, static_cast<std::uint16_t>(table.size()));
    PutLe16(out, 2, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        Bytes record = table[offset + i];
        record.resize(kFaultRecord, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return DoneWithData(h, out);
}

// The block's name comes in the 16 data bytes, whose length CheckDataBlock has confirmed. Offset
// and count are in words and are doubled to bytes here.
Bytes ControllerModel::BlockRead(const Bytes& h, const Bytes& data) const {
    const auto found = blockWords.find(NameKey(data.data(), 16));
    if (found == blockWords.end()) return Refusal(h, kErrorUnknownName);
    const std::size_t from = 2 * static_cast<std::size_t>(Le16(h, 52));
    const std::size_t count = 2 * static_cast<std::size_t>(Le16(h, 54));
    if (count == 0 || from > found->second.size() || count > found->second.size() - from) return Refusal(h, kErrorBadAddress);
    if (count > kMaxRead) return Refusal(h, kErrorTooLong);
    return ReadReply(h, Bytes(found->second.begin() + static_cast<std::ptrdiff_t>(from),
                              found->second.begin() + static_cast<std::ptrdiff_t>(from + count)));
}

Bytes ControllerModel::BlockWrite(const Bytes& h, const Bytes& data) {
    const auto found = blockWords.find(NameKey(data.data(), 16));
    if (found == blockWords.end()) return Refusal(h, kErrorUnknownName);
    const std::size_t from = 2 * static_cast<std::size_t>(Le16(h, 52));
    // Taken from the data itself; CheckDataBlock has already made it equal to twice the word count
    // in the header.
    const std::size_t count = data.size() - 16;
    if (count == 0 || from > found->second.size() || count > found->second.size() - from) return Refusal(h, kErrorBadAddress);
    std::copy(data.begin() + 16, data.end(), found->second.begin() + static_cast<std::ptrdiff_t>(from));
    return Done(h);
}

}  // namespace ge_test
