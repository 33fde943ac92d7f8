#pragma once
// The floor a serial server's reads are measured against: the controller simulator's own request and reply
// on its pseudo-terminal pair, a bare frame written to the line and its whole reply read back by the
// benchmark program, with no server in between.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/rate_reporter.h"
#include "tests/serialkit/fd_io.h"

namespace qy::bench {

// Each iteration writes request to the line at path, reads back as many bytes as expected has (they must be
// expected), then writes acknowledgement unless it is empty. Reports the iterations per second as counter.
inline void RunBareRequestReply(benchmark::State& state, const std::string& counter, const std::string& path,
                                const std::string& request, const std::string& expected,
                                const std::string& acknowledgement = {}) {
    const serialkit::UniqueFd port = serialkit::OpenRawTty(path);
    const serialkit::Bytes frame(request.begin(), request.end());
    const serialkit::Bytes ack(acknowledgement.begin(), acknowledgement.end());
    for (auto _ : state) {
        if (!serialkit::WriteAll(port.get(), frame)) {
            state.SkipWithError("the request could not be written");
            break;
        }
        const serialkit::Bytes reply = serialkit::ReadUpTo(port.get(), expected.size());
        if (std::string(reply.begin(), reply.end()) != expected) {
            state.SkipWithError("the simulator's reply was not the expected one");
            break;
        }
        if (!ack.empty() && !serialkit::WriteAll(port.get(), ack)) {
            state.SkipWithError("the acknowledgement could not be written");
            break;
        }
    }
    ReportRate(state, counter);
}

}  // namespace qy::bench
