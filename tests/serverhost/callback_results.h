#pragma once
// What a test's asynchronous callbacks delivered, by user data, with a wait for their number. Callbacks are
// plain functions, so the record is process-wide; each test clears it first.
//
// Threads: Record runs on the server's callback thread; every call is thread-safe.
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
    bool WaitFor(DWORD userData, std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, serialkit::kGenerous, [&] { return byData_[userData].size() >= count; });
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

}  // namespace qy::test
