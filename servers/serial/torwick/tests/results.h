#pragma once
// What the asynchronous callbacks of a test delivered, by user data. Callbacks are plain functions, so the
// record is process-wide; each test starts it empty. In this server's framework revision the callbacks run
// on the worker of the communication manager.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"
#include "tests/serialkit/fd_io.h"

namespace torwick_test {

struct Result {
    DWORD status;
    std::vector<std::uint8_t> data;
};

class Results {
public:
    static Results& Get() {
        static Results results;
        return results;
    }
    static void Record(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD userData) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        Get().Add(userData, {status, bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size)
                                                      : std::vector<std::uint8_t>{}});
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

}  // namespace torwick_test
