#pragma once
// A simulation unit on the framework's engine, without a configuration database: the unit's hooks
// installed, threads (communication managers) with scripted random numbers, devices filed in the device
// tag table, items made through the NewIOPoint hook, all on the engine fixture's fake counter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/base/server_hooks.h"
#include "framework/tests/scripted_unit.h"
#include "servers/serial/yarrock/random_source.h"
#include "servers/serial/yarrock/simulation_hooks.h"
#include "servers/serial/yarrock/simulation_device.h"

namespace qy::yarrock::test {

// Hands out the scripted numbers in order; the last one repeats.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<int> draws) : draws_(std::move(draws)) {}
    int Next() override;

private:
    std::mutex mutex_;
    std::vector<int> draws_;
    std::size_t next_ = 0;
};

class SimulationTest : public qy::test::EngineTest {
protected:
    // A thread whose RANDOM items draw the given numbers.
    CCommMgr* Thread(const std::string& name, std::vector<int> draws = {0});
    // A device on a thread (made through the NewCommMgr hook when Thread was not called for it).
    CTestDevice* SimDevice(const std::string& name, const std::string& thread = "T1");
    // The NewIOPoint hook; the point's handle, or 0 with the status in *status.
    DWORD Point(const std::string& device, const std::string& item, VARTYPE type, DWORD* status = nullptr);

    // A read through an asynchronous completion: the status and the caller's buffer of size bytes.
    qy::test::Result ReadOnce(DWORD point, DWORD size);
    DWORD WriteOnce(DWORD point, const void* data, DWORD size);
    // An advise at rate ms without on-change, run for cycles cycles exactly rate ms apart on the fake
    // counter, then stopped: the results of the cycles in order.
    std::vector<qy::test::Result> AdviseCycles(DWORD point, DWORD size, DWORD rate, int cycles);

    SimulationHooks hooks_;
    ScopedServerHooks installed_{hooks_};
};

template <class T>
T ValueOf(const qy::test::Result& result) {
    T value{};
    std::memcpy(&value, result.buffer.data(), std::min(sizeof value, result.buffer.size()));
    return value;
}

}  // namespace qy::yarrock::test
