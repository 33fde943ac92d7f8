#pragma once
// A serial server's test host (tests/serverhost/serial_host.h) driven from a benchmark instead of a test:
// its set-up and tear-down report failures through GoogleTest's assertions, which land in the ad-hoc
// result that HasFatalFailure reads. Fixture is the server's fixture, derived from SerialHostTest.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "bench/read_await.h"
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

// The benchmark of a server's synchronous reads of one item whose value is a T: the server bound with these
// rows, the item made, every read checked against expected, reads per second reported as counter.
template <class Fixture, class T>
void RunServerReads(benchmark::State& state, const std::string& counter,
                    const std::vector<qy::test::ResourceDef>& resources,
                    const std::vector<qy::test::DeviceDef>& devices, const std::string& device,
                    const std::string& item, VARTYPE vt, T expected) {
    BenchHost<Fixture> host;
    if (!host.Open(resources, devices)) {
        state.SkipWithError("the server could not be started");
        return;
    }
    RunRead<T>(state, host.api(), host.Point(device, item, vt), expected);
    ReportRate(state, counter);
}

}  // namespace qy::bench
