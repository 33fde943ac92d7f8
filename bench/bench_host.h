#pragma once
// A serial server's test host (tests/serverhost/serial_host.h) driven from a benchmark instead of a test:
// its set-up and tear-down report failures through GoogleTest's assertions, which land in the ad-hoc
// result that HasFatalFailure reads. Fixture is the server's fixture, derived from SerialHostTest.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "tests/serverhost/serial_host.h"

namespace qy::bench {

template <class Fixture>
class BenchHost : public Fixture {
public:
    ~BenchHost() override { this->TearDown(); }
    void TestBody() override {}

    // Registers the server and binds it with these rows, or false.
    bool Open(const std::vector<qy::test::ResourceDef>& resources, const std::vector<qy::test::DeviceDef>& devices) {
        this->SetUp();
        if (::testing::Test::HasFatalFailure()) return false;
        this->Start(resources, devices);
        return !::testing::Test::HasFatalFailure();
    }
    using Fixture::api;
    using Fixture::Point;
};

// The server's side of a read benchmark: a host of Fixture's server opened with the rows, one point made
// (device, item, type) and read in the state's loop through the synchronous Read, each read expected to
// bring `expected`; any failure ends the run with an error. Reports the loop's rate as `rate`.
template <class Fixture, class Value>
void ServerReads(benchmark::State& state, const std::vector<qy::test::ResourceDef>& resources,
                 const std::vector<qy::test::DeviceDef>& devices, const std::string& device, const std::string& item,
                 VARTYPE type, Value expected, const char* rate) {
    BenchHost<Fixture> host;
    if (!host.Open(resources, devices)) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const DWORD point = host.Point(device, item, type);
    if (point == 0) {
        state.SkipWithError("no item");
        return;
    }
    for (auto _ : state) {
        Value value{};
        double time = 0.0;
        if (host.api().Read(point, &value, sizeof value, &time) != 0 || value != expected) {
            state.SkipWithError("the server's read failed or read the wrong value");
            break;
        }
    }
    ReportRate(state, rate);
}

}  // namespace qy::bench
