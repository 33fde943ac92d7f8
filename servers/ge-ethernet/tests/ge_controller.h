#pragma once
// The controller behind the simulator's sockets: its memory, its tables and the answer to each message,
// with no socket and no thread of its own. The simulator (ge_simulator.h) owns one and calls it under its
// lock; a message goes in as header + data, the reply comes out as the bytes to send.
//
// Every request header is checked against the message layout before anything is carried out: bytes 24..55
// must be the service's template but for the fields its builder writes, the link address must be the one
// the session's last mode change set, and the addressing bytes must match the session's form (extended or
// not). A message that fails is refused with kErrorMalformed and its reason kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "servers/ge-ethernet/tests/ge_simulator.h"

namespace ge_test {

// A number the controller gives an address list: distinct from the client's own list numbers (1..16), so
// a client that sends its own number in place of the controller's is refused.
inline constexpr std::uint8_t kFirstListNumber = 33;

// What one connection's session holds on the controller side.
struct SessionState {
    bool greeted = false;  // a hello was answered with acceptance: requests before it are refused
    // Until a controller-type reply is answered done, the client addresses lists in the extended form (it
    // starts with its extended flag set); afterwards as that reply's data byte 8 says.
    bool extended = true;
    std::uint8_t linkByte = 14;  // expected in byte 37 of each request; a mode change moves it
    struct ListEntry {
        std::uint8_t selector = 0;
        std::uint16_t offset = 0;
        std::uint8_t units = 0;
    };
    struct AddressList {
        std::uint16_t total = 0;  // from define message 1: data bytes + 4 x entries + 12
        bool defined = false;     // define message 2 accepted
        std::vector<ListEntry> entries;
    };
    std::map<std::uint8_t, AddressList> lists;
};

// What answering one message did, for the simulator's counters.
struct AnswerNote {
    bool malformed = false;
    bool refused = false;
    bool listDefined = false;
    bool listRead = false;
    bool listDeleted = false;
    int listsDelta = 0;     // lists created (+1) or removed (-1) on the session
    std::string reason;     // why a malformed message was refused
};

class ControllerModel {
public:
    ControllerModel();

    // The answer to a hello (message type 0), or nullopt for a silent controller.
    Bytes AnswerHello(const Bytes& header, HelloAnswer how, AnswerNote& note) const;
    // The reply to a request (message types 2 and 8), sequence number echoed.
    Bytes Answer(SessionState& session, const Bytes& header, const Bytes& data, AnswerNote& note);
    // A refusal of this request with `code`, carrying the current status bytes.
    Bytes Refusal(const Bytes& header, ErrorCode code) const;
    // The service a request names (short form: byte 42, long form: byte 50), nullopt when the form byte is
    // neither.
    static std::optional<std::uint8_t> ServiceOf(const Bytes& header);

    // Memory (throws std::out_of_range past a segment's end).
    void Write(Segment segment, std::size_t byteOffset, const std::uint8_t* bytes, std::size_t count);
    Bytes Read(Segment segment, std::size_t byteOffset, std::size_t count) const;
    void SetSegmentSize(Segment segment, std::size_t bytes);

    StatusBytes status{};
    Bytes controllerType;
    Bytes attributes;
    Bytes buffered;
    std::array<std::uint8_t, 7> clock{};
    std::uint8_t modeAnswer = 7;
    std::size_t listsPerSession = 16;
    std::size_t maxListTotal = 2048;
    int lastPrivilege = -1;
    int lastStateCommand = -1;
    std::map<std::string, Bytes> namedBlocks;       // key: the 8 name bytes, zero-padded
    std::map<std::string, Bytes> blockWords;        // key: the 16 bytes of both names
    std::array<std::vector<Bytes>, 2> faultTables;  // kind 1 at 0, kind 2 at 1

    void UpdateProbe();  // the fault tables' record counts into the probe segment

private:
    struct Span {
        Segment segment;
        std::size_t byte;   // first byte of memory touched
        std::size_t count;  // bytes on the wire
        SelectorClass unit;
        std::size_t bitOffset;  // bit selectors: the first bit
        std::size_t bits;       // bit selectors: how many
    };
    std::optional<Span> Locate(std::uint8_t selector, std::size_t offset, std::size_t units) const;
    Bytes ReadSpan(const Span& span) const;          // a type-1 read: whole bytes from the first bit's byte
    Bytes ReadPacked(const Span& span) const;         // an address-list member: bits packed from bit 0
    void WriteSpan(const Span& span, const std::uint8_t* data);  // bit writes: data bit (first % 8 + j)

    std::optional<std::string> CheckHeader(const SessionState& session, const Bytes& header,
                                           const Bytes& data) const;
    Bytes Carry(SessionState& session, const Bytes& header, const Bytes& data, AnswerNote& note);
    Bytes ReadMemory(const Bytes& header, std::uint8_t selector, std::uint16_t offset, std::uint16_t units);
    Bytes WriteMemory(const Bytes& header, std::uint8_t selector, std::uint16_t offset, std::uint16_t units,
                      const std::uint8_t* data);
    Bytes DefineList(SessionState& session, const Bytes& header, AnswerNote& note);
    Bytes DefineListData(SessionState& session, const Bytes& header, const Bytes& data, AnswerNote& note);
    Bytes ReadList(SessionState& session, const Bytes& header, AnswerNote& note) const;
    Bytes DeleteList(SessionState& session, const Bytes& header, AnswerNote& note);
    Bytes FaultTableRead(const Bytes& header) const;
    Bytes BlockRead(const Bytes& header, const Bytes& data) const;
    Bytes BlockWrite(const Bytes& header, const Bytes& data);

    Bytes Reply(const Bytes& request, std::uint8_t status) const;
    Bytes Done(const Bytes& request) const { return Reply(request, kStatusDone); }
    Bytes DoneInline(const Bytes& request, const Bytes& bytes) const;  // up to 6 bytes in 44..49
    Bytes DoneWithData(const Bytes& request, const Bytes& data) const;
    Bytes ReadReply(const Bytes& request, const Bytes& bytes) const;    // inline when it fits, else data

    std::array<Bytes, 13> memory_;
};

}  // namespace ge_test
