// The journal of pending registry changes as a load of the installer library finds it: the first row id a
// load takes, with an empty journal (the baseline) and with 5,000 rows still pending from earlier
// installations, in one run. The cost should not grow with the rows left in the journal.
#include <benchmark/benchmark.h>

#include <string>

#include "installer/zanfell/pending_journal.h"
#include "platform/win32/registry.h"

namespace {

void BM_JournalFirstIdOfALoad(benchmark::State& state) {
    qy::UseInMemoryRegistry();
    // The rows earlier installations left, taken and written as the library writes them.
    int earlier = 0;
    for (long i = 0; i < state.range(0); ++i)
        zanfell::JournalAdd(zanfell::TakeRowId(earlier, zanfell::kDeferredRowPrefix), "Software\\Bench", "Value", "1");
    for (auto _ : state) {
        int counter = 0;  // the library loaded again
        benchmark::DoNotOptimize(zanfell::TakeRowId(counter, zanfell::kDeferredRowPrefix));
    }
    state.counters["pending"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_JournalFirstIdOfALoad)->Arg(0)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
