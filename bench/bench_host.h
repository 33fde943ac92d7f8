#pragma once
// A serial server's test host (tests/serverhost/serial_host.h) driven from a benchmark instead of a test:
// its set-up and tear-down report failures through GoogleTest's assertions, which land in the ad-hoc
// result that HasFatalFailure reads. Fixture is the server's fixture, derived from SerialHostTest.
#include <vector>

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

}  // namespace qy::bench
