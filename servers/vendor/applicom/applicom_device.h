#pragma once
// The devices of the Applicom server. A local device (CLocalDevice) stands for the database of the board its
// resource names; its items are the board's own addresses.
//
// Advise batching. The worker hands a device's PrepareTask the advise it is about to serve; an advise that may
// still seed (its batch link) becomes the seed of a batch: every other advise of the device whose rate is
// within 250 ms of the seed's and whose item the block rules let join (applicom_blocks.h) is taken, due or not,
// and one batch advise (applicom_batch_task.h) on a block point over them all serves them from then on, at the
// seed's rate. A batch already made is taken like an advise, and hands its clients over. An advise seeds at
// most once: a seed that gathered nobody stays on its own (it may still join another seed's batch) until a
// batch it was in dissolves.
//
// Threads: built in the loading thread; nothing changes afterwards. PrepareTask runs in the worker and takes
// the device's object lock, then the task-list lock (and inside it the queue's lock through RemoveTask), only
// while it gathers; BatchPlaceOf in the thread that queues the task.
#include <optional>

#include "framework/objects/device.h"
#include "framework/tasks/advise_task.h"

namespace qy {
struct DeviceRow;
}

namespace qy::sarnet {

// An advise's batch link, kept in its unit word (0 after construction): whether it may still seed a batch.
// While a batch carries it, the framework's in-batch flag says so.
enum class BatchLink : DWORD { MayBatch = 0, Seeded = 1 };
inline BatchLink BatchLinkOf(const CAdviseTask& advise) { return static_cast<BatchLink>(advise.UnitWord()); }
inline void SetBatchLink(CAdviseTask& advise, BatchLink link) { advise.SetUnitWord(static_cast<DWORD>(link)); }

// Advises whose rates differ by at most this many milliseconds share a batch (at the seed's rate).
inline constexpr DWORD kBatchRateWindowMs = 250;

class CLocalDevice : public CDevice {
public:
    // From a Devices row whose settings name mode 0. Throws the manager's status (NewApplicomCommMgr), or
    // 32911 when the resource is not a local one.
    explicit CLocalDevice(const DeviceRow& row);

    CTask* PrepareTask(CTask* picked) override;
    // An advise on a local point (a batch on its block point too): grouped by item type, placed at its address.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CLocalDevice() override;
};

// CImageDevice: one piece of equipment on an image resource's channel; its address is the equipment number
// (decimal, 0 to 65535) and its settings' Syntax the address syntax its items are checked by. Its equipment
// kind comes from the library when the device is made (EquipmentInfo, in the loading thread, which opens the
// library for itself only when the library says it must: status 45), 0 when the library has no information.
class CImageDevice : public CDevice {
public:
    // Throws the manager's status, 32911 when the resource is not an image one or the address is no
    // equipment number, or the library's status as its code (33019 when the library cannot be opened).
    CImageDevice(const DeviceRow& row, int syntax);

    CTask* PrepareTask(CTask* picked) override;
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

    short Equipment() const noexcept { return equipment_; }
    int EquipmentKind() const noexcept { return kind_; }
    int Syntax() const noexcept { return syntax_; }

protected:
    ~CImageDevice() override;

private:
    short equipment_ = 0;
    int kind_ = 0;
    int syntax_ = 0;
};

// The NewDevice hook: the device of the mode the row's settings ("Mode=..;Syntax=..") name. A row whose
// settings are empty or unreadable, or name another mode than 0 or 1, gets no device and 32911, which its
// name then answers to every point made on it (the load goes on).
DWORD NewApplicomDevice(const DeviceRow& row, CDevice*& out);

}  // namespace qy::sarnet
