#pragma once
// The proxy in this Graphlon process against a real device server: a working folder with its own registry
// and configuration database (made by moxl-create), the caller's tables of ProxyInitServer, and the
// values and failures the proxy hands to either host, waited for through the occurrence or the stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridges/gelwick/gelwick_api.h"
#include "bridges/gelwick/tests/host_tables.h"
#include "bridges/hostforms/host_forms.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/pnrt/pnrt_control.h"
#include "platform/win32/registry.h"
#include "tests/program_run.h"

namespace qy::bridges::gelwick::test {

namespace fs = std::filesystem;

inline constexpr GnOccurrence kValues = 51;
inline constexpr GnOccurrence kErrors = 52;
inline constexpr std::uint32_t kWaitMs = 20000;
inline constexpr std::int16_t kModeRead = 0;
inline constexpr std::int16_t kModeWrite = 1;
inline constexpr std::int16_t kModeBoth = 2;

struct Entry {
    std::int32_t id;
    double value;
    std::int32_t status;
};

struct TagRow {
    std::string device;
    std::string item;
    std::int16_t kind;
    std::int16_t mode;
    std::int32_t id;
};

inline GnHandle Int32s(const std::vector<std::int32_t>& values) {
    GnHandle handle = AZNewHandle(0);
    EXPECT_EQ(CopyToHostInt32s(values, handle), 0);
    return handle;
}

inline GnHandle Doubles(const std::vector<double>& values) {
    GnHandle handle = AZNewHandle(0);
    EXPECT_EQ(CopyToHostDoubles(values, handle), 0);
    return handle;
}

// Waits for a record handed to Pontrel's input queue, at index from or later, that match accepts; the
// stand-in wakes each look. The index of the record, or nothing when none came in time.
template <typename Match>
std::optional<std::size_t> WaitForRecord(Match match, std::size_t from = 0) {
    for (;;) {
        const auto records = pnrt::Records();
        for (std::size_t i = from; i < records.size(); ++i) {
            if (match(records[i])) return i;
        }
        if (!pnrt::WaitForRecords(records.size() + 1, kWaitMs)) return std::nullopt;
    }
}

class ProxyFixture : public ::testing::Test {
protected:
    // A fresh folder for the suite, its registry file in use by this process and the programs it runs.
    static void MakeWorkFolder(const std::string& name) {
        work_ = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        ::setenv("QY_REGISTRY", (work_ / "registry.reg").c_str(), 1);
        ::setenv("QY_WINDIR", work_.c_str(), 1);
        UseRegistryFile((work_ / "registry.reg").string());
    }
    static void TearDownTestSuite() { fs::remove_all(work_); }

    void SetUp() override {
        pnrt::SetPontrelHost(false);
        Collect();
        pnrt::Clear();
    }
    void TearDown() override {
        std::int32_t remaining = 0;
        ShutdownServer(0, nullptr, 1, &remaining);
        pnrt::SetPontrelHost(false);
        for (GnHandle h : handles_) GnrtDisposeHandle(h);
    }

    static qy::test::Outcome Exec(const std::string& program, const std::vector<std::string>& args) {
        return qy::test::RunProgram(program, args, work_);
    }

    GnHandle Keep(GnHandle handle) { return handles_.emplace_back(handle); }

    std::uint8_t Init(const std::string& server, std::int32_t id, const std::vector<TagRow>& rows) {
        std::vector<std::string> devices, items;
        std::vector<std::int16_t> kinds, modes;
        std::vector<std::int32_t> onChange, ids;
        for (const TagRow& row : rows) {
            devices.push_back(row.device);
            items.push_back(row.item);
            kinds.push_back(row.kind);
            modes.push_back(row.mode);
            onChange.push_back(0);
            ids.push_back(row.id);
        }
        return ProxyInitServer(server.c_str(), id, Keep(CharTable(devices, 24)), Keep(CharTable(items, 24)),
                               kinds.data(), modes.data(), 0, 0, onChange.data(), ids.data(), kValues, kErrors);
    }

    // Numbers only (kinds 0), no texts.
    std::int32_t Write(std::int32_t serverId, const std::vector<std::int32_t>& tagIds, const std::vector<double>& values) {
        const std::vector<std::uint8_t> kinds(tagIds.size(), 0);
        return WriteToDevice(serverId, Keep(Int32s(tagIds)), Keep(Doubles(values)), kinds.data(), Keep(AZNewHandle(4)));
    }

    std::vector<Entry> Collect() {
        GnHandle ids = Keep(AZNewHandle(0)), values = Keep(AZNewHandle(0)), times = Keep(AZNewHandle(0)),
                 statuses = Keep(AZNewHandle(0));
        EXPECT_EQ(TransferToGN(ids, values, times, statuses), 0);
        std::vector<Entry> entries(static_cast<std::size_t>(ReadInt32(*ids, 0)));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i] = {ReadInt32(*ids, 4 + 4 * i), ReadDouble(*values, 4 + 8 * i), ReadInt32(*statuses, 4 + 4 * i)};
        }
        return entries;
    }

    // Collects until an entry for the tag with the status arrives (a good value may come late, as 32807);
    // the occurrence wakes each look, for kWaitMs in all. An entry collected while waiting for another
    // stays for a later wait; every entry collected is kept in collected_.
    Entry WaitFor(std::int32_t tagId, std::int32_t status, double value = std::nan("")) {
        const auto matches = [&](const Entry& e) {
            const bool statusMatches = e.status == status || (status == 0 && e.status == 32807);
            return e.id == tagId && statusMatches && (std::isnan(value) || e.value == value);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (std::uint64_t seen = GnrtOccurrenceCount(kValues);; seen = GnrtOccurrenceCount(kValues)) {
            for (const Entry& e : Collect()) {
                collected_.push_back(e);
                unclaimed_.push_back(e);
            }
            for (auto e = unclaimed_.begin(); e != unclaimed_.end(); ++e) {
                if (!matches(*e)) continue;
                const Entry found = *e;
                unclaimed_.erase(unclaimed_.begin(), e + 1);
                return found;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !GnrtWaitOccurrence(kValues, seen + 1, static_cast<std::uint32_t>(left.count()))) {
                std::string last;
                for (std::size_t i = collected_.size() > 5 ? collected_.size() - 5 : 0; i < collected_.size(); ++i) {
                    last += " {" + std::to_string(collected_[i].id) + ", " + std::to_string(collected_[i].value) + ", " +
                            std::to_string(collected_[i].status) + "}";
                }
                ADD_FAILURE() << "no entry for tag " << tagId << " with status " << status << "; the last:" << last;
                return {};
            }
        }
    }

    std::string LastMessage(std::int32_t* status) {
        GnHandle source = Keep(AZNewHandle(0)), message = Keep(AZNewHandle(0));
        double time = 0.0;
        std::uint8_t flag = 0;
        EXPECT_EQ(SrvErrToGN(source, message, &time, status, &flag), 0);
        return ReadHostString(message);
    }

    std::vector<GnHandle> handles_;
    std::vector<Entry> collected_;
    std::deque<Entry> unclaimed_;  // collected and not yet waited for
    inline static fs::path work_;
};

}  // namespace qy::bridges::gelwick::test
