#pragma once
// A GE Ethernet controller for the tests: a TCP server that speaks the controller's side of the request
// protocol (a 56-byte header, then the data block the header announces), written from the message layouts
// alone. It shares no code with the toolkit's encoder, so a fault in one cannot hide in the other.
//
// What it answers, per connection (one connection is one toolkit session):
//   - the hello (message type 0, 56 zero bytes): type 1 with bit 0 of byte 8 set;
//   - requests (type 2) and the privilege message (type 8), short form (byte 31 = 0xC0, service in byte 42,
//     parameters from 43) and long form (byte 31 = 0x80, data length in 42..43, service in 50, parameters
//     from 51, the data after the header);
//   - every reply is message type 3 and echoes the request's sequence number (bytes 2..3); it is done inline
//     (byte 31 = 0xD4, up to 6 data bytes in 44..49), done with data following (0x94, the data length in
//     4..7) or refused (0xD1, error major in 42, minor in 43); bytes 50..55 carry the six status bytes, the
//     controller state in the high nibble of byte 55.
// Services: reads and writes of memory by segment selector (word, byte and bit classes; offsets zero-based
// in the selector's unit), address lists (define in two messages, read, delete), controller state (read
// and write), controller type, session attributes, privilege, mode change, buffered request, the fault
// tables, the clock bytes and named blocks.
//
// A request before the hello was accepted is refused as malformed. The simulator starts as a large
// controller (controller-type byte 8 = 12: extended addressing; attributes present); a small one without
// either is SetControllerType(any byte 8 but 12, ...) with SetAttributeReply of a zero byte 0.
//
// Strictness: a request whose fixed header bytes differ from the message layout (reserved bytes, the link
// address, the form bytes, a data length that disagrees with the block, the extended addressing bytes of
// address-list messages) is refused with kErrorMalformed and counted, with the reason kept, so a test can
// assert that its client sent nothing malformed.
//
// Addresses: the client always connects to port 18245, so each simulator needs a loopback address of its
// own. Left empty (the default), the simulator takes a free one in 127.64.0.0/10 itself (the bind decides,
// so tests in parallel processes, and the test runs of other work trees on the machine, never meet);
// Address() names it for the device's settings. An address given is bound as it is.
//
// Threads: one thread accepts, one thread serves each connection; every public call is thread-safe and
// may be made from any thread. Waits are on condition variables, bounded by a limit so that a failing test
// fails instead of hanging. Stop (and the destructor) closes every connection and joins every thread.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ge_test {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded machine under ThreadSanitizer; only a failing test waits this long.
inline constexpr Milliseconds kGenerous{5000};

inline constexpr std::uint16_t kDefaultPort = 18245;
inline constexpr std::size_t kHeaderSize = 56;

// Status byte 31 of a reply.
inline constexpr std::uint8_t kStatusDone = 0xD4;
inline constexpr std::uint8_t kStatusDoneWithData = 0x94;
inline constexpr std::uint8_t kStatusRefused = 0xD1;

// Message types (byte 0).
inline constexpr std::uint8_t kTypeHello = 0;
inline constexpr std::uint8_t kTypeHelloAnswer = 1;
inline constexpr std::uint8_t kTypeRequest = 2;
inline constexpr std::uint8_t kTypeReply = 3;
inline constexpr std::uint8_t kTypeClose = 5;
inline constexpr std::uint8_t kTypePrivilege = 8;

// Service codes.
namespace service {
inline constexpr std::uint8_t kControllerState = 0x00;
inline constexpr std::uint8_t kBuffered = 0x01;
inline constexpr std::uint8_t kNameList = 0x03;
inline constexpr std::uint8_t kReadMemory = 0x04;
inline constexpr std::uint8_t kReadBlockWords = 0x06;
inline constexpr std::uint8_t kWriteMemory = 0x07;
inline constexpr std::uint8_t kWriteBlockWords = 0x09;
inline constexpr std::uint8_t kDefineList = 0x15;
inline constexpr std::uint8_t kReadList = 0x16;
inline constexpr std::uint8_t kDeleteList = 0x17;
inline constexpr std::uint8_t kModeChange = 0x20;
inline constexpr std::uint8_t kWriteStateCommand = 0x23;
inline constexpr std::uint8_t kWriteClock = 0x24;
inline constexpr std::uint8_t kReadClock = 0x25;
inline constexpr std::uint8_t kReadNamedBlock = 0x27;
inline constexpr std::uint8_t kReadFaultTable = 0x38;
inline constexpr std::uint8_t kClearFaultTable = 0x39;
inline constexpr std::uint8_t kControllerType = 0x43;
inline constexpr std::uint8_t kDefineListData = 0x48;
inline constexpr std::uint8_t kPrivilege = 0x4F;
inline constexpr std::uint8_t kAttributes = 0x61;
}  // namespace service

// The error a refused reply carries: byte 42 (major) and byte 43 (minor).
struct ErrorCode {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    friend bool operator==(const ErrorCode&, const ErrorCode&) = default;
};
// The simulator's own refusals.
inline constexpr ErrorCode kErrorUnknownService{0x01, 0x01};
inline constexpr ErrorCode kErrorBadAddress{0x04, 0x01};  // unknown selector, zero length, past the end
inline constexpr ErrorCode kErrorNoListSpace{0x04, 0x02};
inline constexpr ErrorCode kErrorUnknownList{0x04, 0x03};
inline constexpr ErrorCode kErrorBadList{0x04, 0x04};  // a list definition that disagrees with itself
inline constexpr ErrorCode kErrorBadValue{0x04, 0x05};  // a value or kind argument out of its range
inline constexpr ErrorCode kErrorTooLong{0x04, 0x06};   // a read of more than 2048 bytes
inline constexpr ErrorCode kErrorUnknownName{0x04, 0x07};  // a named block that does not exist
inline constexpr ErrorCode kErrorMalformed{0x0F, 0x01};

// Controller memory. Word segments count 16-bit words (little-endian), byte segments bytes; each byte
// segment also has a bit view (bit n is bit n % 8 of byte n / 8).
enum class Segment : std::uint8_t { R, AI, AQ, I, Q, T, M, SA, SB, SC, S, G, Probe };

enum class SelectorClass : std::uint8_t { Word, Byte, Bit };

struct SelectorInfo {
    Segment segment;
    SelectorClass unit;
};

// What a selector addresses: 8, 10, 12 words of %R, %AI, %AQ; 16..30 and 56 bytes of %I, %Q, %T, %M, %SA,
// %SB, %SC, %S, %G; 70..86 the bits of the same byte segments; 230 the probe segment (the fault-table
// limits at bytes 12..15). nullopt for any other selector.
std::optional<SelectorInfo> DescribeSelector(std::uint8_t selector);

// The six status bytes of every reply (50..55); the controller state is the high nibble of the last.
using StatusBytes = std::array<std::uint8_t, 6>;

// One message as it arrived.
struct Message {
    std::size_t connection = 0;  // 1 for the first connection accepted, and so on
    Bytes header;                // 56 bytes
    Bytes data;
    // How it arrived: the bytes already waiting on the socket (this message's and any after it) when the
    // simulator woke to its first byte, and the time from then until its last byte was read. A message
    // the client wrote whole is all there at once; one whose data was held back behind the header is not.
    std::size_t waitingAtFirstByte = 0;
    std::chrono::microseconds spread{0};
    bool ArrivedWhole() const { return waitingAtFirstByte >= header.size() + data.size(); }
};

// What went over the wire, since the simulator started.
struct Counters {
    std::size_t connectionsAccepted = 0;
    std::size_t connectionsClosed = 0;   // by either side
    std::size_t hellos = 0;
    std::size_t requests = 0;            // message types 2 and 8
    std::array<std::size_t, 256> byService{};
    std::size_t listDefines = 0;         // completed definitions (both messages accepted)
    std::size_t listReads = 0;           // answered address-list reads
    std::size_t listDeletes = 0;
    std::size_t refused = 0;             // refused replies sent (armed refusals included)
    std::size_t malformed = 0;
    std::size_t replies = 0;             // replies let out to a socket, hello answers included
    std::size_t listsDefinedNow = 0;     // address lists that exist at this moment, over all connections
};

struct SimulatorOptions {
    std::string address;                // empty: a free loopback address, see above
    std::uint16_t port = kDefaultPort;  // 0: any free port (Port() tells which)
};

// How the hello is answered.
enum class HelloAnswer : std::uint8_t { Accept, Refuse /* type 1, bit 0 of byte 8 clear */, Silent };

class GeSimulator {
public:
    // Binds and listens at once (throws std::system_error when it cannot) and starts serving.
    explicit GeSimulator(SimulatorOptions options = {});
    ~GeSimulator();
    GeSimulator(const GeSimulator&) = delete;
    GeSimulator& operator=(const GeSimulator&) = delete;

    // Closes every connection and the listener, and joins every thread. Idempotent.
    void Stop();

    const std::string& Address() const { return address_; }
    std::uint16_t Port() const { return port_; }

    // ---- memory (zero-based offsets, in the segment's own unit); out-of-range access throws
    // std::out_of_range. Sizes default to 65,536 units per segment.
    void WriteBytes(Segment segment, std::size_t byteOffset, std::span<const std::uint8_t> bytes);
    Bytes ReadBytes(Segment segment, std::size_t byteOffset, std::size_t count) const;
    void SetWord(Segment segment, std::size_t word, std::uint16_t value);
    std::uint16_t Word(Segment segment, std::size_t word) const;
    void SetBit(Segment segment, std::size_t bit, bool value);
    bool Bit(Segment segment, std::size_t bit) const;
    // Shrinks or grows a segment (bytes); requests past its end are refused with kErrorBadAddress.
    void SetSegmentSize(Segment segment, std::size_t bytes);

    // ---- controller identity and state
    void SetControllerState(std::uint8_t state);  // 0..15, the high nibble of status byte 55
    std::uint8_t ControllerState() const;
    void SetStatusBytes(const StatusBytes& bytes);  // byte 5's high nibble is the controller state
    StatusBytes CurrentStatusBytes() const;
    // The 40 data bytes of the controller-type reply (service 0x43). Byte 8 = 12 makes a session use
    // extended addressing; bytes 8..9 are what a "CPU TYPE" item reads. Default: byte 8 = 12, byte 9 = 0.
    void SetControllerType(std::uint8_t typeByte, std::uint8_t modelByte);
    void SetControllerTypeReply(const Bytes& data);  // any length: a client must bound what it copies
    bool Extended() const;  // controller-type data byte 8 is 12
    // The data of the attribute reply (service 0x61). Default: 16 bytes, byte 0 = 1, byte 4 = 0x10
    // (attributes present).
    void SetAttributeReply(const Bytes& data);
    // Reply byte 46 of a mode change to value 1 (the session's link-address byte 37 becomes twice it).
    // Default 7 (byte 37 stays 14).
    void SetModeChangeAnswer(std::uint8_t value);
    // Address lists a connection may hold at once (default 16); a further definition is refused with
    // kErrorNoListSpace. A list total (define message 1) above `maxTotal` (default 2048) is refused too.
    void SetListLimits(std::size_t perConnection, std::size_t maxTotal);
    // Data answered to a buffered request (service 0x01), to the clock read (0x25: the seven bytes last
    // written with 0x24, zeros at first), the name list (0x03) and the named blocks (0x27, and 0x06/0x09
    // by two names).
    void SetBufferedReply(const Bytes& data);
    Bytes ClockBytes() const;
    void SetNamedBlock(const std::string& name, const Bytes& data);  // name of up to 8 characters
    void SetBlockWords(const std::string& first, const std::string& second, const Bytes& data);
    Bytes BlockWords(const std::string& first, const std::string& second) const;
    // Fault table `kind` (1 or 2): records of 42 bytes each, read by service 0x38 and cleared by 0x39.
    // Its record count goes into the probe segment (kind 2 at bytes 12..13, kind 1 at 14..15).
    void SetFaultTable(std::uint8_t kind, const std::vector<Bytes>& records);
    std::size_t FaultTableSize(std::uint8_t kind) const;
    // The last value of the privilege message (service 0x4F), -1 before any.
    int LastPrivilege() const;
    // The last value written by service 0x23, -1 before any.
    int LastStateCommand() const;

    // ---- faults. Each armed fault applies to the next requests (message types 2 and 8) of any connection,
    // in arrival order; the reply-shaping ones (raw bytes, pieces, partial header, hold) to the next reply of
    // any kind, the hello answer included.
    // The next `times` requests are not answered at all (and not carried out).
    void ArmSilence(std::size_t times = 1);
    // Everything stays unanswered until cleared.
    void SetSilent(bool silent);
    // The next `times` requests are refused with `code`.
    void ArmRefusal(ErrorCode code, std::size_t times = 1);
    // The next reply goes out in pieces of these sizes (what is left goes in a last piece), with `pause`
    // between pieces; each piece is its own TCP segment.
    void ArmSplitReply(std::vector<std::size_t> pieces, Milliseconds pause);
    // The next reply: its first `headerBytes` (< 56), then a pause, then the rest.
    void ArmPartialHeader(std::size_t headerBytes, Milliseconds pause);
    // The next reply carries `sequence` in place of the request's; with `thenRight` the right reply
    // follows it.
    void ArmWrongSequence(std::uint16_t sequence, bool thenRight = false);
    // The next reply is these bytes (a whole message or any part of one), with the request's sequence
    // number patched into bytes 2..3 when it has them. The request is carried out as usual.
    void ArmRawReply(const Bytes& bytes);
    // The reply to the next request is held back and sent just before the reply to the request after it.
    void ArmLateReply();
    // The request `nth` from now (1 = the next) is not answered: its connection is closed instead.
    void ArmDropOnRequest(std::size_t nth = 1);
    // Closes every open connection now.
    void DropConnections();
    // While set, new connections are refused by the system (the listener is closed); clearing it listens
    // again. Returns once the listener is in the state asked for.
    void SetRefuseConnections(bool refuse);
    void SetHelloAnswer(HelloAnswer answer);
    // Holding replies: ArmHold(n) holds the next n replies before they are sent; WaitHeld waits until
    // `count` replies have been held since the start, ReleaseHeld lets the oldest held one go.
    void ArmHold(std::size_t count = 1);
    bool WaitHeld(std::size_t count, Milliseconds limit = kGenerous) const;
    void ReleaseHeld();

    // ---- what went over the wire
    Counters Snapshot() const;
    std::vector<Message> Requests() const;   // types 2 and 8, in arrival order
    std::string LastMalformed() const;        // why the last malformed message was refused
    // Waits until `done` holds for the counters (evaluated under the simulator's lock whenever they change).
    bool WaitFor(const std::function<bool(const Counters&)>& done, Milliseconds limit = kGenerous) const;
    bool WaitForRequests(std::size_t count, Milliseconds limit = kGenerous) const;
    bool WaitForConnections(std::size_t accepted, Milliseconds limit = kGenerous) const;
    // Connections open at this moment.
    std::size_t OpenConnections() const;

private:
    struct State;
    struct Connection;

    void AcceptLoop();
    void Serve(Connection& connection);

    std::string address_;
    std::uint16_t port_ = 0;
    std::unique_ptr<State> state_;
    std::thread acceptor_;
};

// Helpers for tests that speak the protocol by hand: a 56-byte header with these bytes set (offset, value)
// and the rest zero; little-endian fields.
Bytes Header(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes);
void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value);
void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value);
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace ge_test
