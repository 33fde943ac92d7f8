#pragma once
// A third-party Modbus RTU slave (libmodbus) serving on a terminal device, for tests that check our
// Modbus traffic against an independent implementation. Its thread waits for a request, has libmodbus
// read and answer it from the mapping, and counts what it served.
//
// A damaged line never silences it: whatever libmodbus could not take as a request of this unit (garbage,
// a cut or doubled frame, a bad checksum, a frame for another unit) is thrown away up to the next pause of
// kFrameGap on the line, so the first well-formed request after that pause is read from its first byte.
// Left to itself, libmodbus read on from wherever it stopped, taking the next request's bytes for the rest
// of the bad frame, or (after a frame for another unit) the next request for that unit's reply; a master
// that asked again sooner than libmodbus's own half-second time-outs then never got back in step.
//
// Threads: the slave's thread owns the libmodbus context (and replaces it); the mapping is shared and only
// touched under the lock, through Edit, which the slave also holds while it answers.
#include <modbus.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/reply_gate.h"

namespace serialkit {

struct ModbusTables {
    int coils = 0;
    int discreteInputs = 0;
    int holdingRegisters = 0;
    int inputRegisters = 0;
};

class ModbusRtuSlave {
public:
    // The pause that ends a frame here: longer than any pause inside one request on a pseudo-terminal,
    // shorter than the reply time-out of any master in these tests, so a master's next try meets a slave
    // in step. Also libmodbus's wait for each further byte of a frame, and its pause before it flushes
    // the line after a request it answers with an exception.
    static constexpr Milliseconds kFrameGap{50};

    // Opens `device` as unit `unit` (9600 8N1; the line speed means nothing on a pseudo-terminal) and starts
    // serving. Throws std::runtime_error with libmodbus's reason when it cannot.
    ModbusRtuSlave(const std::string& device, int unit, ModbusTables tables);
    ~ModbusRtuSlave();
    ModbusRtuSlave(const ModbusRtuSlave&) = delete;
    ModbusRtuSlave& operator=(const ModbusRtuSlave&) = delete;

    // Reads or changes the mapping while the slave is not answering.
    void Edit(const std::function<void(modbus_mapping_t&)>& change);

    // Passed by every request before it is answered: a test arms it to hold replies.
    ReplyGate& Gate() { return gate_; }

    std::size_t Served() const;  // requests answered, exceptions included
    bool WaitForServed(std::size_t count, Milliseconds limit = kGenerous) const;

private:
    struct ContextFree {
        void operator()(modbus_t* ctx) const;
    };
    struct MappingFree {
        void operator()(modbus_mapping_t* mapping) const { modbus_mapping_free(mapping); }
    };
    using Context = std::unique_ptr<modbus_t, ContextFree>;
    enum class LineState { Bytes, Quiet, Ended };

    // A context on the device, set up and connected; empty, with the reason in refused, when it cannot be.
    Context Connect(std::string& refused) const;
    void Run();
    // Waits up to timeoutMs (-1: no limit) for bytes on the line; Ended when the slave is stopping or the
    // line is gone.
    LineState WaitForLine(int timeoutMs) const;
    // After a frame libmodbus refused: discards what the line holds until it has been quiet for
    // kFrameGap. False when the slave is stopping or the line is gone.
    bool DiscardUntilQuiet();

    const std::string device_;
    const int unit_;
    Context ctx_;  // the slave's thread only, once started
    std::unique_ptr<modbus_mapping_t, MappingFree> mapping_;  // guarded by mutex_
    StopSignal stop_;
    ReplyGate gate_;

    mutable std::mutex mutex_;
    mutable std::condition_variable servedChanged_;
    std::size_t served_ = 0;  // guarded by mutex_

    std::thread thread_;  // last: started when everything above exists
};

}  // namespace serialkit
