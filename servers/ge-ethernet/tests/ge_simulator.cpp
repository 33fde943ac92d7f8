/*
 * Runs a TCP server on an acceptor thread plus a serving thread per connection, with one State
 * behind one mutex shared by them and the test's calls. Serve reads a message, lets State::Handle
 * decide under the lock what it leads to, then sends outside the lock, so a slow client does not
 * block the test. Handle takes the armed faults in a fixed order, asks the ControllerModel for the
 * reply and passes it through Shape. State changes that someone may wait for are announced on one
 * condition variable. Stop must raise its signals before it joins.
 */
#include "servers/ge-ethernet/tests/ge_simulator.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <system_error>

#include "servers/ge-ethernet/tests/ge_controller.h"
#include "servers/ge-ethernet/tests/ge_socket.h"
#include "tests/serialkit/reply_gate.h"

namespace ge_test {
namespace {

// A request's data block beyond this is not a message the client can mean (its own buffers are smaller):
// the connection is closed rather than read on.
constexpr std::size_t kMaxDataBlock = 8192;

// Takes the signal back; left in place, it would make the next poll return at once.
void Drain(int eventFd) {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(eventFd, &value, sizeof value);
}

// Several raises before a drain merge into one wake-up, so the number of wakes says nothing about
// the number of requests.
void Raise(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

}  // namespace

// Lives in a std::list because its thread keeps a reference to it, and list nodes keep their
// address when others are added, removed or spliced.
struct GeSimulator::Connection {
    std::size_t id = 0;
    serialkit::UniqueFd fd;  // reset (under the lock) by its own thread when it ends
    SessionState session;    // guarded by State::mutex
    bool done = false;       // guarded by State::mutex
    bool dropped = false;    // guarded by State::mutex: a pause between pieces ends at once
    std::thread thread;
};

// When a message's bytes came, as the serving thread saw them.
struct Arrival {
    std::chrono::steady_clock::time_point firstByte;
    std::chrono::steady_clock::time_point lastByte;
    std::size_t waiting = 0;  // bytes waiting on the socket when it woke to the first one
};

// What one message makes the serving thread do once it has left the lock.
struct Outgoing {
    Bytes bytes;                       // empty: nothing to send
    std::vector<std::size_t> pieces;   // split sizes; empty: one piece
    Milliseconds pause{0};
    bool close = false;
};

// The condition variable serves unlike waiters (tests waiting on counters, SetRefuseConnections,
// pauses between pieces), so changes are announced with notify_all and each waiter checks its own
// condition.
struct GeSimulator::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;

    // All guarded by mutex.
    ControllerModel model;
    Counters counters;
    std::vector<Message> requests;
    std::string lastMalformed;
    bool silent = false;
    std::size_t silence = 0;
    std::deque<ErrorCode> refusals;
    // One slot per fault: arming again before it is used replaces the earlier setting, and use
    // empties it.
    std::optional<std::pair<std::vector<std::size_t>, Milliseconds>> split;
    std::optional<std::pair<std::uint16_t, bool>> wrongSequence;
    std::optional<Bytes> raw;
    bool lateArmed = false;
    std::map<std::size_t, Bytes> late;  // by connection: a held-back reply
    std::size_t dropOn = 0;             // counts requests down to the one that closes instead
    HelloAnswer hello = HelloAnswer::Accept;
    bool refuse = false;
    // Ticket numbers for SetRefuseConnections: a caller raises refuseAsked, and the acceptor
    // copies it to refuseDone once the listener matches `refuse`.
    std::size_t refuseAsked = 0;
    std::size_t refuseDone = 0;
    int relistenError = 0;
    bool stopping = false;
    bool stopped = false;
    std::list<Connection> connections;

    serialkit::ReplyGate gate;
    serialkit::StopSignal stop;  // raised once: every thread's poll ends
    serialkit::StopSignal wake;  // the acceptor re-reads `refuse`
    serialkit::UniqueFd listener;  // the acceptor's alone once it runs

    // Handle, Shape and Note expect the caller to hold the mutex, since they change the guarded
    // fields without locking.
    Outgoing Handle(Connection& connection, const Bytes& header, const Bytes& data, const Arrival& arrival);
    Outgoing Shape(const Bytes& header, Bytes reply);  // the reply-shaping faults: raw bytes, pieces
    void Note(const AnswerNote& note);
};

// ---------------------------------------------------------------- start and stop

GeSimulator::GeSimulator(SimulatorOptions options) : address_(std::move(options.address)), state_(std::make_unique<State>()) {
    // Tests address_, not options.address, which has already been moved from.
    state_->listener = address_.empty() ? ListenOnFreeLoopback(options.port, address_) : Listen(address_, options.port);
    // Read back from the socket because a requested port of 0 leaves the choice to the system;
    // AcceptLoop also needs the real number to listen again on the same port.
    port_ = LocalPort(state_->listener.get());
    // Started last, since the acceptor uses the listener, address_ and port_ from its first round
    // on.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

GeSimulator::~GeSimulator() { Stop(); }

// Order matters: mark and shut down under the lock, wake the threads, join the acceptor, then join
// the serving threads. Joining the acceptor later would let it add connections while the list is
// being walked.
void GeSimulator::Stop() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->stopping = true;
        for (auto& c : state_->connections) {
            // Shut down rather than closed, because the descriptor belongs to its serving thread.
            // A done connection has already given its descriptor up.
            if (!c.done) ::shutdown(c.fd.get(), SHUT_RDWR);
        }
        state_->changed.notify_all();
    }
    state_->stop.Raise();
    // A serving thread may be waiting in gate.Pass with a held reply, so the gate is opened before
    // the joins.
    state_->gate.Open();
    if (acceptor_.joinable()) acceptor_.join();
    // The acceptor is gone: nothing adds to the list any more.
    for (auto& c : state_->connections) {
        // Joined without the lock, because a serving thread needs it on its way out; holding it
        // here would deadlock.
        if (c.thread.joinable()) c.thread.join();
    }
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->changed.notify_all();
}

void GeSimulator::AcceptLoop() {
    State& s = *state_;
    for (;;) {
        pollfd p[3]{{s.stop.fd(), POLLIN, 0}, {s.wake.fd(), POLLIN, 0}, {s.listener.get(), POLLIN, 0}};
        // With the listener closed, two descriptors are polled and the third entry's revents stays
        // 0.
        const int rc = ::poll(p, s.listener.get() >= 0 ? 3 : 2, -1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0 || (p[0].revents & POLLIN)) return;
        if (p[1].revents & POLLIN) {
            // Drained before `refuse` is read: a request made after the drain wakes the loop
            // again, whereas draining afterwards could swallow it.
            Drain(s.wake.fd());
            std::lock_guard lock(s.mutex);
            s.relistenError = 0;
            if (s.refuse) {
                s.listener.Reset();
            } else if (s.listener.get() < 0) {
                try {
                    // Uses the port actually bound at the start, so clients that know Port() can
                    // come back even if port 0 was asked for.
                    s.listener = Listen(address_, port_);
                } catch (const std::system_error& e) {
                    // Kept for SetRefuseConnections to throw in the caller's thread; an exception
                    // leaving this thread would end the process.
                    s.relistenError = e.code().value();
                }
            }
            // Answers every ticket handed out so far, as the listener now matches the latest value
            // of `refuse`.
            s.refuseDone = s.refuseAsked;
            s.changed.notify_all();
            // Polls afresh, since the result for the listener may belong to a socket that was just
            // closed or replaced.
            continue;
        }
        if (s.listener.get() >= 0 && (p[2].revents & POLLIN)) {
            for (;;) {
                serialkit::UniqueFd fd(::accept4(s.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                // A failed accept4 ends the batch, whatever the error, and the outer poll decides
                // what comes next.
                if (fd.get() < 0) break;
                const int on = 1;
                ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::lock_guard lock(s.mutex);
                Connection& c = s.connections.emplace_back();
                // Incremented first, so ids start at 1 and are not reused, which lets them serve
                // as keys in `late`.
                c.id = ++s.counters.connectionsAccepted;
                c.fd = std::move(fd);
                // Started after id and fd are set, because Serve reads the descriptor without
                // taking the lock.
                c.thread = std::thread([this, &c] { Serve(c); });
                s.changed.notify_all();
            }
        }
        // Finished connections are joined here, so a long test does not keep a thread per connection.
        std::list<Connection> finished;
        {
            std::lock_guard lock(s.mutex);
            for (auto it = s.connections.begin(); it != s.connections.end();) {
                auto next = std::next(it);
                // Splicing moves the node itself, so the thread's reference stays valid; the next
                // iterator is taken beforehand because `it` then belongs to the other list.
                if (it->done) finished.splice(finished.end(), s.connections, it);
                it = next;
            }
        }
        // Serve sets done in its last locked section, so these joins have next to nothing to wait
        // for.
        for (auto& c : finished) c.thread.join();
    }
}

// ---------------------------------------------------------------- serving one connection

void GeSimulator::Serve(Connection& connection) {
    State& s = *state_;
    // This copy stays valid for the whole loop, because the descriptor is reset by this same
    // thread after it.
    const int fd = connection.fd.get();
    for (;;) {
        Bytes header(kHeaderSize);
        std::size_t got = 0;
        // Waits apart from the read so that the arrival time and the waiting bytes are taken
        // before anything leaves the socket.
        if (!AwaitReadable(fd, std::nullopt, s.stop.fd())) break;
        Arrival arrival;
        arrival.firstByte = std::chrono::steady_clock::now();
        // Room for the largest message accepted, 56 + 8192 = 8248 bytes, so that a whole one can
        // be recognized at any allowed length.
        arrival.waiting = Waiting(fd, kHeaderSize + kMaxDataBlock);
        if (ReadExact(fd, header, got, std::nullopt, s.stop.fd()) != ReadEnd::Whole) break;
        const std::uint32_t length = Le32(header, 4);
        // Checked before the buffer is allocated, as the 32-bit field can announce up to 4 GiB.
        // 8192 passes, 8193 closes the connection without being recorded as a request.
        if (length > kMaxDataBlock) {
            std::lock_guard lock(s.mutex);
            ++s.counters.malformed;
            s.lastMalformed = "a data block of " + std::to_string(length) + " bytes announced";
            break;
        }
        Bytes data(length);
        if (length > 0 && ReadExact(fd, data, got, std::nullopt, s.stop.fd()) != ReadEnd::Whole) break;
        arrival.lastByte = std::chrono::steady_clock::now();

        Outgoing out;
        {
            std::lock_guard lock(s.mutex);
            out = s.Handle(connection, header, data, arrival);
            s.changed.notify_all();
        }
        if (out.close) break;
        if (out.bytes.empty()) continue;
        // Passed before the reply is counted and without the lock, so a held reply is not yet in
        // the counters and the test can still call the simulator.
        s.gate.Pass();
        {
            // Counted before the first byte leaves, so a client that has the reply sees it counted.
            std::lock_guard lock(s.mutex);
            ++s.counters.replies;
            s.changed.notify_all();
        }
        bool sent = true;
        std::size_t at = 0;
        for (std::size_t i = 0; sent && at < out.bytes.size(); ++i) {
            // Sizes {40, 30} on a 56-byte reply give 40 and then 16, the second cut to what is
            // left; sizes {10, 20} give 10, 20 and a last piece of 26.
            const std::size_t size = i < out.pieces.size() ? std::min(out.pieces[i], out.bytes.size() - at)
                                                           : out.bytes.size() - at;
            sent = SendAll(fd, std::span(out.bytes).subspan(at, size), std::nullopt, s.stop.fd());
            at += size;
            if (sent && at < out.bytes.size() && out.pause.count() > 0) {
                std::unique_lock lock(s.mutex);
                // Waits on the condition variable instead of sleeping, so Stop and DropConnections
                // cut the pause short. Other notifications merely recheck the condition and do not
                // extend it.
                s.changed.wait_for(lock, out.pause, [&] { return s.stopping || connection.dropped; });
            }
        }
        if (!sent) break;
    }
    // done is set and the descriptor reset in one locked section, because Stop and DropConnections
    // rely on done to know whether the descriptor may be shut down.
    std::lock_guard lock(s.mutex);
    connection.done = true;
    connection.fd.Reset();
    // Address lists end with their connection, so the total falls by as many as this session still
    // held.
    s.counters.listsDefinedNow -= connection.session.lists.size();
    connection.session.lists.clear();
    s.late.erase(connection.id);
    ++s.counters.connectionsClosed;
    s.changed.notify_all();
}

// Runs with the mutex held by Serve. The order of the checks decides which armed fault a request
// uses up: the drop first, then silence, then refusals, then the faults that alter a finished
// reply.
Outgoing GeSimulator::State::Handle(Connection& connection, const Bytes& header, const Bytes& data,
                                    const Arrival& arrival) {
    const std::uint8_t type = header[0];
    if (type == kTypeHello) {
        ++counters.hellos;
        AnswerNote note;
        Bytes answer = model.AnswerHello(header, hello, note);
        if (!data.empty()) {
            note.malformed = true;
            note.reason = "a hello with a data block";
            // Clears bit 0, so the client is told no and the session below stays ungreeted.
            answer[8] = 0;
        }
        Note(note);
        if (hello == HelloAnswer::Silent) return {};
        // Taken from the model's answer before Shape may swap in raw bytes, so an armed raw reply
        // does not change whether the session counts as greeted.
        connection.session.greeted = answer[8] & 1;
        return Shape(header, std::move(answer));
    }

    ++counters.requests;
    if (const auto service = ControllerModel::ServiceOf(header)) ++counters.byService[*service];
    // Recorded before the faults are looked at, so dropped, silenced and refused requests show up
    // in Requests() too.
    requests.push_back(Message{connection.id, header, data, arrival.waiting,
                               std::chrono::duration_cast<std::chrono::microseconds>(arrival.lastByte - arrival.firstByte)});
    // With dropOn at 2, the next request lowers it to 1 and goes on; the one after reaches 0 and
    // closes. Zero also means not armed.
    if (dropOn > 0 && --dropOn == 0) {
        connection.dropped = true;
        return Outgoing{{}, {}, Milliseconds{0}, true};
    }
    // Checked before the counted silence, so armed silences and refusals are not used up while
    // everything is silent.
    if (silent) return {};
    if (silence > 0) {
        --silence;
        return {};
    }

    Bytes reply;
    if (type != kTypeRequest && type != kTypePrivilege) {
        AnswerNote note;
        note.malformed = note.refused = true;
        note.reason = "message type " + std::to_string(type) + " is not a request";
        Note(note);
        reply = model.Refusal(header, kErrorMalformed);
    } else if (!refusals.empty()) {
        // The model is not asked, so the request has no effect on memory or lists. No note comes
        // back either, hence the count by hand.
        reply = model.Refusal(header, refusals.front());
        refusals.pop_front();
        ++counters.refused;
    } else {
        AnswerNote note;
        reply = model.Answer(connection.session, header, data, note);
        Note(note);
    }

    if (wrongSequence) {
        Bytes wrong = reply;
        PutLe16(wrong, 2, wrongSequence->first);
        // Both replies travel in one buffer, the wrong one first: a reply without a data block
        // becomes 2 * 56 = 112 bytes.
        if (wrongSequence->second) wrong.insert(wrong.end(), reply.begin(), reply.end());
        reply = std::move(wrong);
        wrongSequence.reset();
    }
    if (lateArmed) {
        lateArmed = false;
        // The request has been carried out by now and only its reply waits. Returning here leaves
        // raw bytes and pieces armed for the next reply that is sent.
        late[connection.id] = std::move(reply);
        return {};
    }
    if (const auto held = late.find(connection.id); held != late.end()) {
        Bytes both = std::move(held->second);
        late.erase(held);
        // The held reply goes in front of the current one in a single buffer, so the two count as
        // one in counters.replies.
        both.insert(both.end(), reply.begin(), reply.end());
        reply = std::move(both);
    }
    return Shape(header, std::move(reply));
}

// Raw bytes are put in before the pieces are set, so with both armed the pieces cut the raw bytes.
Outgoing GeSimulator::State::Shape(const Bytes& header, Bytes reply) {
    Outgoing out;
    out.bytes = std::move(reply);
    if (raw) {
        out.bytes = std::move(*raw);
        raw.reset();
        // Fewer than 4 bytes cannot hold the sequence number and go out unpatched. With an empty
        // raw reply, Serve sends nothing.
        if (out.bytes.size() >= 4) {
            out.bytes[2] = header[2];
            out.bytes[3] = header[3];
        }
    }
    if (split) {
        out.pieces = std::move(split->first);
        out.pause = split->second;
        split.reset();
    }
    return out;
}

void GeSimulator::State::Note(const AnswerNote& note) {
    if (note.malformed) {
        ++counters.malformed;
        lastMalformed = note.reason;
    }
    if (note.refused) ++counters.refused;
    if (note.listDefined) ++counters.listDefines;
    if (note.listRead) ++counters.listReads;
    if (note.listDeleted) ++counters.listDeletes;
    // Added as signed numbers because listsDelta may be negative: 3 lists and a delta of -1 give
    // 2.
    counters.listsDefinedNow = static_cast<std::size_t>(static_cast<long long>(counters.listsDefinedNow) + note.listsDelta);
}

// ---------------------------------------------------------------- memory and identity

void GeSimulator::WriteBytes(Segment segment, std::size_t byteOffset, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(state_->mutex);
    state_->model.Write(segment, byteOffset, bytes.data(), bytes.size());
}

Bytes GeSimulator::ReadBytes(Segment segment, std::size_t byteOffset, std::size_t count) const {
    std::lock_guard lock(state_->mutex);
    return state_->model.Read(segment, byteOffset, count);
}

void GeSimulator::SetWord(Segment segment, std::size_t word, std::uint16_t value) {
    // Low byte first: 0x1234 in word 5 puts 0x34 at byte 10 and 0x12 at byte 11.
    const std::uint8_t bytes[2]{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    WriteBytes(segment, 2 * word, bytes);
}

std::uint16_t GeSimulator::Word(Segment segment, std::size_t word) const {
    return Le16(ReadBytes(segment, 2 * word, 2), 0);
}

// Reads and writes back under one lock; going through ReadBytes and WriteBytes would let a
// client's write to the same byte slip in between and be lost. Bit 13 is mask 0x20 in byte 1.
void GeSimulator::SetBit(Segment segment, std::size_t bit, bool value) {
    std::lock_guard lock(state_->mutex);
    Bytes byte = state_->model.Read(segment, bit / 8, 1);
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    byte[0] = static_cast<std::uint8_t>(value ? (byte[0] | mask) : (byte[0] & ~mask));
    state_->model.Write(segment, bit / 8, byte.data(), 1);
}

bool GeSimulator::Bit(Segment segment, std::size_t bit) const {
    return (ReadBytes(segment, bit / 8, 1)[0] >> (bit % 8)) & 1;
}

void GeSimulator::SetSegmentSize(Segment segment, std::size_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->model.SetSegmentSize(segment, bytes);
}

void GeSimulator::SetControllerState(std::uint8_t controllerState) {
    // A larger value would lose its upper bits in the shift below.
    if (controllerState > 15) throw std::out_of_range("a controller state is 0..15");
    std::lock_guard lock(state_->mutex);
    auto& last = state_->model.status[5];
    // The low nibble is kept: state 5 over 0x03 gives 0x53.
    last = static_cast<std::uint8_t>((last & 0x0F) | (controllerState << 4));
}

std::uint8_t GeSimulator::ControllerState() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::uint8_t>(state_->model.status[5] >> 4);
}

void GeSimulator::SetStatusBytes(const StatusBytes& bytes) {
    std::lock_guard lock(state_->mutex);
    state_->model.status = bytes;
}

StatusBytes GeSimulator::CurrentStatusBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->model.status;
}

void GeSimulator::SetControllerType(std::uint8_t typeByte, std::uint8_t modelByte) {
    std::lock_guard lock(state_->mutex);
    // A reply set shorter than 10 bytes has no place for both values, so it grows to 40, zero
    // filled; longer ones keep their size.
    if (state_->model.controllerType.size() < 10) state_->model.controllerType.resize(40, 0);
    state_->model.controllerType[8] = typeByte;
    state_->model.controllerType[9] = modelByte;
}

void GeSimulator::SetControllerTypeReply(const Bytes& data) {
    std::lock_guard lock(state_->mutex);
    state_->model.controllerType = data;
}

bool GeSimulator::Extended() const {
    std::lock_guard lock(state_->mutex);
    // A reply of 8 bytes or fewer has no byte 8 and counts as not extended.
    return state_->model.controllerType.size() > 8 && state_->model.controllerType[8] == 12;
}

void GeSimulator::SetAttributeReply(const Bytes& data) {
    std::lock_guard lock(state_->mutex);
    state_->model.attributes = data;
}

void GeSimulator::SetModeChangeAnswer(std::uint8_t value) {
    std::lock_guard lock(state_->mutex);
    state_->model.modeAnswer = value;
}

void GeSimulator::SetListLimits(std::size_t perConnection, std::size_t maxTotal) {
    std::lock_guard lock(state_->mutex);
    state_->model.listsPerSession = perConnection;
    state_->model.maxListTotal = maxTotal;
}

void GeSimulator::SetBufferedReply(const Bytes& data) {
    std::lock_guard lock(state_->mutex);
    state_->model.buffered = data;
}

Bytes GeSimulator::ClockBytes() const {
    std::lock_guard lock(state_->mutex);
    return Bytes(state_->model.clock.begin(), state_->model.clock.end());
}

namespace {
// Map keys have a fixed width: "AB" becomes two letters and six zero bytes, and a name of exactly
// 8 characters is used unchanged.
std::string PaddedName(const std::string& name, std::size_t size) {
    if (name.size() > size) throw std::invalid_argument("a name of more than " + std::to_string(size) + " characters");
    std::string padded = name;
    padded.resize(size, '\0');
    return padded;
}
}  // namespace

void GeSimulator::SetNamedBlock(const std::string& name, const Bytes& data) {
    std::lock_guard lock(state_->mutex);
    state_->model.namedBlocks[PaddedName(name, 8)] = data;
}

void GeSimulator::SetBlockWords(const std::string& first, const std::string& second, const Bytes& data) {
    std::lock_guard lock(state_->mutex);
    // Padding each name keeps pairs apart: "AB" with "C" and "A" with "BC" give different 16-byte
    // keys.
    state_->model.blockWords[PaddedName(first, 8) + PaddedName(second, 8)] = data;
}

Bytes GeSimulator::BlockWords(const std::string& first, const std::string& second) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->model.blockWords.find(PaddedName(first, 8) + PaddedName(second, 8));
    // A pair that was not set reads as empty, just like one set to an empty block.
    return found == state_->model.blockWords.end() ? Bytes{} : found->second;
}

void GeSimulator::SetFaultTable(std::uint8_t kind, const std::vector<Bytes>& records) {
    if (kind != 1 && kind != 2) throw std::out_of_range("a fault table kind is 1 or 2");
    std::lock_guard lock(state_->mutex);
    state_->model.faultTables[kind - 1] = records;
    // Must follow the assignment, so that the record counts in the probe segment match the new
    // table.
    state_->model.UpdateProbe();
}

std::size_t GeSimulator::FaultTableSize(std::uint8_t kind) const {
    if (kind != 1 && kind != 2) throw std::out_of_range("a fault table kind is 1 or 2");
    std::lock_guard lock(state_->mutex);
    return state_->model.faultTables[kind - 1].size();
}

int GeSimulator::LastPrivilege() const {
    std::lock_guard lock(state_->mutex);
    return state_->model.lastPrivilege;
}

int GeSimulator::LastStateCommand() const {
    std::lock_guard lock(state_->mutex);
    return state_->model.lastStateCommand;
}

// ---------------------------------------------------------------- faults

void GeSimulator::ArmSilence(std::size_t times) {
    std::lock_guard lock(state_->mutex);
    // Adds to what is still armed: 2 and then 3 silence five requests.
    state_->silence += times;
}

void GeSimulator::SetSilent(bool silent) {
    std::lock_guard lock(state_->mutex);
    state_->silent = silent;
}

void GeSimulator::ArmRefusal(ErrorCode code, std::size_t times) {
    std::lock_guard lock(state_->mutex);
    // Queued behind earlier refusals, so different codes are used in the order they were armed.
    state_->refusals.insert(state_->refusals.end(), times, code);
}

void GeSimulator::ArmSplitReply(std::vector<std::size_t> pieces, Milliseconds pause) {
    std::lock_guard lock(state_->mutex);
    state_->split.emplace(std::move(pieces), pause);
}

void GeSimulator::ArmPartialHeader(std::size_t headerBytes, Milliseconds pause) {
    if (headerBytes == 0 || headerBytes >= kHeaderSize) throw std::out_of_range("a part of a header is 1..55 bytes");
    // One piece and the remainder: 10 on a reply without data sends 10 bytes, then 46. It shares
    // its slot with ArmSplitReply, so the later call wins.
    ArmSplitReply({headerBytes}, pause);
}

void GeSimulator::ArmWrongSequence(std::uint16_t sequence, bool thenRight) {
    std::lock_guard lock(state_->mutex);
    state_->wrongSequence.emplace(sequence, thenRight);
}

void GeSimulator::ArmRawReply(const Bytes& bytes) {
    std::lock_guard lock(state_->mutex);
    state_->raw = bytes;
}

void GeSimulator::ArmLateReply() {
    std::lock_guard lock(state_->mutex);
    state_->lateArmed = true;
}

void GeSimulator::ArmDropOnRequest(std::size_t nth) {
    if (nth == 0) throw std::out_of_range("the first request from now is 1");
    std::lock_guard lock(state_->mutex);
    // Counts requests over all connections; arming again starts the count anew.
    state_->dropOn = nth;
}

// Returns once the sockets are shut down; the serving threads notice and close them afterwards, so
// connectionsClosed may rise a little later.
void GeSimulator::DropConnections() {
    std::lock_guard lock(state_->mutex);
    for (auto& c : state_->connections) {
        if (c.done) continue;
        c.dropped = true;
        ::shutdown(c.fd.get(), SHUT_RDWR);
    }
    state_->changed.notify_all();
}

// The acceptor owns the listener, so the change is asked of it through `wake`. The wait gives up
// the mutex the acceptor needs, and also ends on stopping, when the acceptor may no longer answer.
void GeSimulator::SetRefuseConnections(bool refuse) {
    std::unique_lock lock(state_->mutex);
    state_->refuse = refuse;
    const std::size_t asked = ++state_->refuseAsked;
    Raise(state_->wake.fd());
    state_->changed.wait(lock, [&] { return state_->refuseDone >= asked || state_->stopping; });
    if (state_->relistenError != 0) {
        throw std::system_error(state_->relistenError, std::generic_category(), "listening again on " + address_);
    }
}

void GeSimulator::SetHelloAnswer(HelloAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->hello = answer;
}

void GeSimulator::ArmHold(std::size_t count) { state_->gate.Arm(count); }

// Does not take State::mutex: serving threads need it before they reach the gate, so waiting under
// it would keep new replies from being held.
bool GeSimulator::WaitHeld(std::size_t count, Milliseconds limit) const { return state_->gate.WaitHeld(count, limit); }

void GeSimulator::ReleaseHeld() { state_->gate.Release(); }

// ---------------------------------------------------------------- what went over the wire

Counters GeSimulator::Snapshot() const {
    std::lock_guard lock(state_->mutex);
    return state_->counters;
}

std::vector<Message> GeSimulator::Requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::string GeSimulator::LastMalformed() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastMalformed;
}

bool GeSimulator::WaitFor(const std::function<bool(const Counters&)>& done, Milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // The predicate runs with the mutex held, so it must not call the simulator's public methods
    // that lock it. When the limit passes, the result is its last value.
    return state_->changed.wait_for(lock, limit, [&] { return done(state_->counters); });
}

bool GeSimulator::WaitForRequests(std::size_t count, Milliseconds limit) const {
    // Counts from the start of the simulator, so waiting for two more requests means adding 2 to
    // an earlier snapshot.
    return WaitFor([count](const Counters& c) { return c.requests >= count; }, limit);
}

bool GeSimulator::WaitForConnections(std::size_t accepted, Milliseconds limit) const {
    return WaitFor([accepted](const Counters& c) { return c.connectionsAccepted >= accepted; }, limit);
}

std::size_t GeSimulator::OpenConnections() const {
    std::lock_guard lock(state_->mutex);
    // Read under one lock, so the two counters belong together and the difference cannot go below
    // zero.
    return state_->counters.connectionsAccepted - state_->counters.connectionsClosed;
}

}  // namespace ge_test
