#pragma once
// The measured loops of a server read benchmark, each read checked against the value the peer holds: ReadA +
// Wait on one 2-byte item with a synchronous-callback completion (the callback runs inside Wait, on the
// benchmark's thread), or the synchronous Read of one item.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "tests/serverhost/vexa_host.h"

namespace qy::bench {

struct ReadDelivery {
    DWORD status = 0xFFFFFFFF;
    std::uint16_t value = 0;
};
inline thread_local ReadDelivery readDelivery;

inline void RecordRead(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD) {
    readDelivery.status = status;
    readDelivery.value = 0;
    if (size >= sizeof readDelivery.value) {
        std::memcpy(&readDelivery.value, buffer, sizeof readDelivery.value);
    }
}

// One ReadA + Wait; false unless the read succeeded with the expected value.
inline bool ReadAWaitOnce(const qy::test::VexaApi& api, DWORD item, DWORD completion, std::uint16_t expected) {
    std::uint16_t buffer = 0;
    DWORD task = 0;
    readDelivery = {};
    if (api.ReadA(item, &buffer, sizeof buffer, completion, 0, &task) != 0) return false;
    const DWORD waited = api.Wait(task, 10'000);
    api.Clear(task);
    return waited == 0 && readDelivery.status == 0 && readDelivery.value == expected;
}

// The benchmark's loop over ReadAWaitOnce; the first failure ends it with an error.
inline void RunReadAWait(benchmark::State& state, const qy::test::VexaApi& api, DWORD item, std::uint16_t expected) {
    DWORD completion = 0;
    if (item == 0 || api.CreateSynchCBCompletion(RecordRead, &completion) != 0) {
        state.SkipWithError("no item or completion");
        return;
    }
    for (auto _ : state) {
        if (!ReadAWaitOnce(api, item, completion, expected)) {
            state.SkipWithError("the server's read failed or read the wrong value");
            break;
        }
    }
    api.ReleaseCompletion(completion);
}

// The benchmark's loop over the synchronous Read of one item whose value is a T; the first failure (or no
// item) ends it with an error.
template <class T>
void RunRead(benchmark::State& state, const qy::test::VexaApi& api, DWORD item, T expected) {
    if (item == 0) {
        state.SkipWithError("no item");
        return;
    }
    for (auto _ : state) {
        T value{};
        double time = 0.0;
        if (api.Read(item, &value, sizeof value, &time) != 0 || value != expected) {
            state.SkipWithError("the server's read failed or read the wrong value");
            break;
        }
    }
}

}  // namespace qy::bench
