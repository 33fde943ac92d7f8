#pragma once
// What a test host of a device server does over and over through the bound C API (framework/tests/
// vexa_host.h): make a point, read or write it once synchronously, turn values into bytes and back, and
// record what asynchronous callbacks delivered. Shared by the serial servers' test hosts. Header-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/tests/vexa_host.h"
#include "tests/serialkit/fd_io.h"

namespace qy::hostkit {

using Bytes = std::vector<std::uint8_t>;

// A host's registration, as an installer does it: the configuration database's classes, and the library at
// path through its DllRegisterServer (which writes the server's "Launch" value). Failures fail the test.
inline void RegisterServerLibrary(const std::string& path) {
    ASSERT_EQ(moxl::RegisterClasses(), S_OK);
    qy::test::BoundLibrary installer(path);
    ASSERT_TRUE(installer.bound()) << installer.missing();
    ASSERT_EQ(installer.api().DllRegisterServer(), 0);
}

// Binds the library that the server's "Launch" value names into library and initialises the server.
// Failures fail the test.
inline void BindAndInitialize(const std::string& serverName, std::unique_ptr<qy::test::BoundLibrary>& library) {
    std::string launch;
    ASSERT_EQ(RegGetString(HKEY_LOCAL_MACHINE, std::string(QY_VEXA_SERVERS_KEY) + "\\" + serverName,
                           QY_VEXA_LAUNCH_VALUE, launch),
              ERROR_SUCCESS);
    library = std::make_unique<qy::test::BoundLibrary>(launch);
    ASSERT_TRUE(library->bound()) << library->missing();
    ASSERT_EQ(library->api().InitializeVEXAServer(), 0u);
}

// CreateIOPoint; the point, or 0 with the status in *status (without status a failure fails the test).
inline DWORD CreatePoint(const qy::test::VexaApi& api, const std::string& device, const std::string& item,
                         VARTYPE type, DWORD count = 1, DWORD* status = nullptr) {
    DWORD point = 0;
    const DWORD result = api.CreateIOPoint(device.c_str(), item.c_str(), count, type, &point);
    if (status != nullptr) {
        *status = result;
    } else {
        EXPECT_EQ(result, 0u) << item << " on " << device;
    }
    return result == 0 ? point : 0;
}

struct Outcome {
    DWORD status;
    Bytes data;
};

// The synchronous Read export into a buffer of size bytes (0xEE where nothing was written).
inline Outcome ReadOnce(const qy::test::VexaApi& api, DWORD point, DWORD size) {
    Outcome outcome{0, Bytes(size, 0xEE)};
    double time = 0.0;
    outcome.status = api.Read(point, outcome.data.data(), size, &time);
    return outcome;
}

// The synchronous Write export.
inline DWORD WriteOnce(const qy::test::VexaApi& api, DWORD point, const Bytes& data) {
    return api.Write(point, data.data(), static_cast<DWORD>(data.size()));
}

template <class T>
T ValueOf(const Bytes& data) {
    T value{};
    std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
    return value;
}

template <class T>
Bytes BytesOf(T value) {
    Bytes data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return data;
}

// What the asynchronous callbacks of a test delivered, by user data. Callbacks are plain functions, so the
// record is process-wide; each test starts it empty. Thread-safe.
struct Result {
    DWORD status;
    Bytes data;
};

class Results {
public:
    static Results& Get() {
        static Results results;
        return results;
    }
    static void Record(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD userData) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        Get().Add(userData, {status, bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes{}});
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

}  // namespace qy::hostkit
