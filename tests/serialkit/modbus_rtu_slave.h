#pragma once
// A third-party Modbus RTU slave (libmodbus) serving on a terminal device, for tests that check our
// Modbus traffic against an independent implementation. Its thread waits for a request, has libmodbus
// read and answer it from the mapping, and counts what it served.
//
// Threads: the slave's thread owns the libmodbus context; the mapping is shared and only touched under
// the lock, through Edit, which the slave also holds while it answers.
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

    void Run();

    std::unique_ptr<modbus_t, ContextFree> ctx_;  // the slave's thread only, once started
    std::unique_ptr<modbus_mapping_t, MappingFree> mapping_;  // guarded by mutex_
    StopSignal stop_;
    ReplyGate gate_;

    mutable std::mutex mutex_;
    mutable std::condition_variable servedChanged_;
    std::size_t served_ = 0;  // guarded by mutex_

    std::thread thread_;  // last: started when everything above exists
};

}  // namespace serialkit
