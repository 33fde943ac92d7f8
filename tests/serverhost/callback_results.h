#pragma once
// What a test's asynchronous callbacks delivered, by user data, with a wait for their number. Callbacks are
// plain functions, so the record is process-wide; each test clears it first.
//
// Threads: Record runs on the server's callback thread; every call is thread-safe.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "tests/serialkit/fd_io.h"
#include "tests/serverhost/serial_host.h"

namespace qy::test {

struct Result {
    DWORD status;
    HostBytes data;
};

class Results {
public:
    static Results& Get() {
        static Results results;
        return results;
    }
    static void Record(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD userData) {
        const auto* bytes = static_cast<const BYTE*>(buffer);
        Get().Add(userData, {status, bytes != nullptr ? HostBytes(bytes, bytes + size)
                                                      : HostBytes{}});
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        byData_.clear();
    }
    std::vector<Result> Of(DWORD userData) {
        std::lock_guard lock(mutex_);
        return byData_[userData];
    }
    bool WaitFor(DWORD userData, std::size_t count, serialkit::Milliseconds limit = serialkit::kGenerous) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return byData_[userData].size() >= count; });
    }
    // The first result of each of user data 1 to count, in order, each waited for; one that never came
    // fails the test and stands as status 0xFFFFFFFF with no data.
    std::vector<Result> FirstOfEach(std::size_t count) {
        std::vector<Result> first;
        for (DWORD data = 1; data <= count; ++data) {
            EXPECT_TRUE(WaitFor(data, 1)) << "advise " << data;
            const std::vector<Result> results = Of(data);
            first.push_back(results.empty() ? Result{0xFFFFFFFF, {}} : results.front());
        }
        return first;
    }

private:
    void Add(DWORD userData, Result result) {
        std::lock_guard lock(mutex_);
        byData_[userData].push_back(std::move(result));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<DWORD, std::vector<Result>> byData_;
};

// An advise at a rate no test outlives: its first result waited for, then the advise stopped, waited for
// and cleared. Every result it delivered, in order (the last one the stop's); empty when the advise was
// refused or never delivered.
inline std::vector<Result> AdviseOneCycle(const VexaApi& api, DWORD point, HostBytes& buffer, DWORD completion,
                                          DWORD userData) {
    DWORD task = 0;
    const DWORD size = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(api.Advise(point, 600'000, FALSE, buffer.data(), size, completion, userData, &task), 0u);
    if (task == 0 || !Results::Get().WaitFor(userData, 1)) {
        ADD_FAILURE() << "the advise delivered nothing";
        return {};
    }
    EXPECT_EQ(api.Stop(task), 0u);
    EXPECT_EQ(api.Wait(task, 10'000), 0u);
    EXPECT_EQ(api.Clear(task), 0u);
    return Results::Get().Of(userData);
}

}  // namespace qy::test
