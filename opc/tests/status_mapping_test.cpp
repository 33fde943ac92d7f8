/*
 * Checks how device status codes, access codes and floating-point dates turn into OPC results,
 * qualities, rights and FILETIMEs, first by direct calls and then through the completion
 * callbacks. There a completion's id leads to a registered target, which receives the mapped
 * result and, for a read, the quality and a time pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "opc/io/completion_callbacks.h"
#include "opc/io/completion_targets.h"
#include "opc/binding/status_mapping.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/clock.h"

namespace qy::opc {
namespace {

// A failing status keeps its number in the low word of the result: 32801 is 0x8021, which gives
// 0x80048021. For a read, 32768 counts as S_OK and only the quality tells that the item is out of
// service.
TEST(StatusMapping, ReadAndWriteCompletionsBecomeResultsAndQualities) {
    struct Case {
        DWORD status;
        HRESULT read;
        WORD quality;
        HRESULT write;
    } const cases[] = {
        {0, S_OK, OPC_QUALITY_GOOD, S_OK},
        // A stopped write was never sent: no success.
        {32768, S_OK, OPC_QUALITY_OUT_OF_SERVICE, static_cast<HRESULT>(0x80048000u)},
        {32826, static_cast<HRESULT>(0x80040000u | 32826), OPC_QUALITY_BAD, static_cast<HRESULT>(0x80040000u | 32826)},
        {32801, static_cast<HRESULT>(0x80048021u), OPC_QUALITY_BAD, static_cast<HRESULT>(0x80048021u)},
        {32896, static_cast<HRESULT>(0x80048080u), OPC_QUALITY_BAD, static_cast<HRESULT>(0x80048080u)},
    };
    for (const Case& c : cases) {
        const ReadOutcome read = MapReadStatus(c.status);
        EXPECT_EQ(read.result, c.read) << c.status;
        EXPECT_EQ(read.quality, c.quality) << c.status;
        EXPECT_EQ(MapWriteStatus(c.status), c.write) << c.status;
    }
    EXPECT_EQ(DeviceStatusToHresult(0), S_OK);
}

// Code 0 grants reading alone and 1 writing alone; the larger codes tried here, up to 0xFFFF,
// grant both instead of being refused.
TEST(StatusMapping, AccessCodesBecomeRights) {
    EXPECT_EQ(MapAccessRights(0), OPC_READABLE);
    EXPECT_EQ(MapAccessRights(1), OPC_WRITEABLE);
    EXPECT_EQ(MapAccessRights(2), OPC_READABLE | OPC_WRITEABLE);
    EXPECT_EQ(MapAccessRights(3), OPC_READABLE | OPC_WRITEABLE);
    EXPECT_EQ(MapAccessRights(0xFFFF), OPC_READABLE | OPC_WRITEABLE);
}

SYSTEMTIME Fields(const FILETIME& ft) {
    SYSTEMTIME st{};
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return st;
}

// Near 45000 a double moves in steps of 2^-37 day, about 0.6 microseconds, so 250 ms after noon is
// stored as roughly 249.9999 ms. The conversion must absorb that before it truncates, yet 1.9 ms
// must still give 1. For -1.25 the whole part goes back one day from 30 December 1899 and the
// fraction counts forward: 06:00 on the 29th.
TEST(DateToFileTime, KeepsTruncatedMillisecondsWithoutZoneConversion) {
    struct Case {
        const char* name;
        double date;
        SYSTEMTIME expected;  // year, month, day of week (unchecked), day, hour, minute, second, ms
    } const cases[] = {
        {"epoch of the date", 0.0, {1899, 12, 0, 30, 0, 0, 0, 0}},
        {"noon and a quarter second", 45000.5 + 250.0 / 86'400'000, {2023, 3, 0, 15, 12, 0, 0, 250}},
        {"last millisecond of a day", 45000.0 + 86'399'999.0 / 86'400'000, {2023, 3, 0, 15, 23, 59, 59, 999}},
        {"fraction below a millisecond truncated", 45000.0 + 1.9 / 86'400'000, {2023, 3, 0, 15, 0, 0, 0, 1}},
        {"negative date counts the time forward", -1.25, {1899, 12, 0, 29, 6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FILETIME ft{};
        ASSERT_EQ(DateToFileTime(c.date, &ft), S_OK) << c.name;
        const SYSTEMTIME st = Fields(ft);
        EXPECT_EQ(st.wYear, c.expected.wYear) << c.name;
        EXPECT_EQ(st.wMonth, c.expected.wMonth) << c.name;
        EXPECT_EQ(st.wDay, c.expected.wDay) << c.name;
        EXPECT_EQ(st.wHour, c.expected.wHour) << c.name;
        EXPECT_EQ(st.wMinute, c.expected.wMinute) << c.name;
        EXPECT_EQ(st.wSecond, c.expected.wSecond) << c.name;
        EXPECT_EQ(st.wMilliseconds, c.expected.wMilliseconds) << c.name;
    }
}

TEST(DateToFileTime, RefusesDatesOutsideTheRepresentableRange) {
    FILETIME ft{7, 7};
    // -109206 is the day before 1 January 1601, where FILETIME starts, and 2958466 is 1 January
    // 10000, one day past the last four-digit year.
    for (double date : {std::nan(""), double{INFINITY}, -109'206.0, 2'958'466.0}) {
        EXPECT_EQ(DateToFileTime(date, &ft), E_FAIL) << date;
    }
    EXPECT_EQ(ft.dwLowDateTime, 7u);
}

// Records what a completion reported to it.
class RecordingTarget : public CompletionTarget {
public:
    void OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) override {
        reads++;
        lastResult = result;
        lastQuality = quality;
        hadTime = time != nullptr;
    }
    void OnWriteCompleted(HRESULT result) override {
        writes++;
        lastResult = result;
    }
    int reads = 0;
    int writes = 0;
    // Start values that no completion in the test reports, so a call that never arrived cannot
    // pass for one that did.
    HRESULT lastResult = 12345;
    WORD lastQuality = 0xFFFF;
    bool hadTime = false;
};

TEST(CompletionCallbacks, ReachTheTaskRecordByItsIdAndDropCompletionsOfGoneRecords) {
    auto target = std::make_shared<RecordingTarget>();
    const DWORD id = RegisterCompletionTarget(target);
    ASSERT_NE(id, 0u);
    const DWORD other = RegisterCompletionTarget(std::make_shared<RecordingTarget>());
    EXPECT_NE(other, id);
    UnregisterCompletionTarget(other);

    OnReadComplete(7, 32768, nullptr, 0, 45000.5, id);
    EXPECT_EQ(target->reads, 1);
    EXPECT_EQ(target->lastResult, S_OK);
    EXPECT_EQ(target->lastQuality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_TRUE(target->hadTime);

    // NaN has no FILETIME, so the target gets a null time while result and quality still arrive.
    OnReadComplete(7, 32826, nullptr, 0, std::nan(""), id);
    EXPECT_EQ(target->lastResult, static_cast<HRESULT>(0x80040000u | 32826));
    EXPECT_EQ(target->lastQuality, OPC_QUALITY_BAD);
    EXPECT_FALSE(target->hadTime);

    OnWriteComplete(7, 32768, nullptr, 0, 0.0, id);
    EXPECT_EQ(target->writes, 1);
    EXPECT_EQ(target->lastResult, static_cast<HRESULT>(0x80048000u));

    // The test still owns the target, so it outlives its registration and its counters show that
    // both late completions were dropped.
    UnregisterCompletionTarget(id);
    OnReadComplete(7, 0, nullptr, 0, 45000.5, id);
    OnWriteComplete(7, 0, nullptr, 0, 45000.5, id);
    EXPECT_EQ(target->reads, 2);
    EXPECT_EQ(target->writes, 1);
}

}  // namespace
}  // namespace qy::opc
