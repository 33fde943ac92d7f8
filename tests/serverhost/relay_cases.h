#pragma once
// A serial server's transfers through the serial kit's relay (tests/serialkit/pty_relay.h), case by case:
// with each case's faults on the line, two reads and two writes of one item and an advise's cycles all end
// with a status (a good one when the case loses nothing, else 0 or one of the server's failures, at least
// one of them a failure), and once the line is good again the item reads its value. RelayHostTest is a
// server's SerialHostTest fixture.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/serialkit/pty_relay.h"
#include "tests/serverhost/serial_host.h"
#include "tests/serverhost/task_load.h"

namespace qy::test {

struct RelayCase {
    const char* name;
    std::vector<serialkit::RelayRule> rules;
    bool delivered;  // the line loses nothing: every transfer succeeds
};

template <class HostTest>
class RelayHostTest : public HostTest {
protected:
    // point holds value (value.size() bytes) when the line is good; writes write it back. The advise runs
    // with user data 7 on completion.
    void ExpectEveryTransferEndsWithAStatus(serialkit::PtyRelay& relay, DWORD point, const HostBytes& value,
                                            DWORD completion, const std::set<DWORD>& failures,
                                            const std::vector<RelayCase>& cases) {
        const auto size = static_cast<DWORD>(value.size());
        const auto allowed = [&](DWORD status) { return status == 0 || failures.count(status) == 1; };
        for (const RelayCase& one : cases) {
            SCOPED_TRACE(one.name);
            relay.SetRules(one.rules);
            int failed = 0;
            for (int i = 0; i < 2; ++i) {
                const auto read = this->ReadOnce(point, size);
                const DWORD wrote = this->WriteOnce(point, value);
                if (one.delivered) {
                    EXPECT_EQ(read.status, 0u);
                    EXPECT_EQ(read.data, value);
                    EXPECT_EQ(wrote, 0u);
                } else {
                    EXPECT_TRUE(allowed(read.status)) << read.status;
                    EXPECT_TRUE(allowed(wrote)) << wrote;
                    // A read that succeeds through a damaged line still has the controller's value.
                    if (read.status == 0) {
                        EXPECT_EQ(read.data, value);
                    }
                    failed += (read.status != 0) + (wrote != 0);
                }
            }
            EXPECT_EQ(failed > 0, !one.delivered) << "the fault never reached a transfer";
            // Advises run through the same line: each cycle ends with a status, and the stop with 0x8000.
            ExpectAdviseCyclesEndWithAStatus(this->api(), point, completion, 7, size, failures);
            relay.SetRules({});
            const auto after = this->ReadOnce(point, size);
            EXPECT_EQ(after.status, 0u);
            EXPECT_EQ(after.data, value);
        }
    }
};

}  // namespace qy::test
