#pragma once
// CABDevice: one controller of the Allen-Bradley server, reached through one driver of dtl32.dll. Its row
// gives the PLC type (the third comma field of the address text), the driver (the resource name, looked up
// in the manager's driver table and opened once), and the grouping settings. The address text the items'
// definitions carry is the stored one with "," and the driver index appended.
//
// Counters (under the device's task-list lock): transactions of the device that the manager has started
// and not ended, and, with grouping on, advises waiting to be grouped.
//
// Threads: built in the loading thread; the counters change in the manager's worker and in callers
// creating or stopping advises.
#include <optional>
#include <string>

#include "framework/objects/device.h"
#include "platform/com/oleauto.h"
#include "servers/vendor/allen-bradley/ab_io_point.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

class CdbRecordset;

namespace qy {
class CAdviseTask;
}

namespace qy::wenlow {

// Attribute 1 of every device: the time limit of its items' transfers, in milliseconds.
constexpr DWORD kDefaultTimeLimitMs = 10000;

class CABDevice : public CDevice {
public:
    // From a Devices row: name (0), address text (3), resource = driver name (7), settings (8). A driver the
    // manager does not list throws 33054 (library status 158 mapped); a driver that does not open throws its
    // mapped status.
    explicit CABDevice(CdbRecordset& row);

    LONG PlcType() const noexcept { return plcType_; }
    LONG DriverIndex() const noexcept { return driverIndex_; }
    const ab::ABSettings& Settings() const noexcept { return settings_; }

    // The worker's count of the device's outstanding transactions.
    void AddOutstanding(int delta);
    DWORD OutstandingCount();
    // Advises waiting to be grouped (with grouping on: each advise from its first queueing until the worker
    // picks it, and a batch until it is picked again).
    DWORD WaitingCount() { return GetActiveAdviseCount(); }
    // The manager may start a transaction for this device now: with grouping on, none while advises wait to
    // be grouped and one is outstanding, and fewer than 3 outstanding when none wait.
    bool MayStartTransaction();

    // Grouping (ab_device_grouping.cpp). PrepareTask: the picked advise, or a batch advise that reads its
    // block for it and the other advises of its file and rate that fit the device's limits.
    CTask* PrepareTask(CTask* picked) override;
    // A new advise on a device that groups waits to be grouped from its first queueing.
    CTask* QueueTask(CTask* task) override;
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;
    // The advise waits to be grouped (again): marked and counted, once.
    void WaitToBeGrouped(CAdviseTask& advise);
    // The advise no longer waits: its mark and count go, once (a Stop at the same time takes them itself).
    void NoLongerWaiting(CAdviseTask& advise);

protected:
    ~CABDevice() override;

private:
    // The block item over [first, first + count) of the leader's file and PLC data type, or null.
    CABIOPoint* MakeBlockItem(const CABIOPoint& leader, LONG first, DWORD count);

    LONG driverIndex_ = -1;
    LONG plcType_ = ab::kPlcUnknown;
    ab::ABSettings settings_;
    DWORD outstanding_ = 0;  // under the task-list lock
};

// The settings as the row holds them: a text, nothing (VT_EMPTY, VT_NULL: grouping off), or an older row's
// byte array of 16-bit characters.
std::optional<std::string> SettingsText(const VARIANT& value);

}  // namespace qy::wenlow
