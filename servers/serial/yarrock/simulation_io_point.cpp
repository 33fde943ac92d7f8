/*
 * Carries out reads and writes of one item, backed by either a generator or a memory cell of its
 * device. Both constructors parse the item into definition_, and DoRead and DoWrite choose their
 * path from the function stored there. Values pass through the task, whose slot quality is set to
 * good only after the transfer succeeds.
 */
#include "servers/serial/yarrock/simulation_io_point.h"

#include <cstring>
#include <mutex>

#include "framework/base/status_codes.h"
#include "framework/tasks/task.h"
#include "servers/serial/yarrock/generators.h"
#include "servers/serial/yarrock/simulation_comm_mgr.h"
#include "servers/serial/yarrock/simulation_device.h"
#include "servers/serial/yarrock/value_store.h"

namespace qy::yarrock {
namespace {

constexpr DWORD kQualityGood = 3;
constexpr DWORD kQualityRejected = 1;

}  // namespace

CTestIOPoint::CTestIOPoint(const ItemRow& row) : CIOPoint(FieldsOf(row)) {
    // ParseItem upper-cases itemAddress_ in place, and its exception leaves the constructor when
    // the item is refused.
    definition_ = ParseItem(itemAddress_, elementCount_, nativeType_);
}

CTestIOPoint::CTestIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type)
    : CIOPoint(device, item, count, type) {
    itemAddress_ = item;
    definition_ = ParseItem(itemAddress_, elementCount_, nativeType_);
}

CTestIOPoint::~CTestIOPoint() = default;

// Requires the point to be bound to a device, and that device to be a CTestDevice; the downcast
// relies on both.
CTestDevice& CTestIOPoint::TestDevice() const { return static_cast<CTestDevice&>(*GetDevice()); }

DWORD CTestIOPoint::DoRead(CCommMgr* manager, CTask* task) {
    const DWORD result = IsMemoryCell(definition_.function) ? ReadCell(task) : ReadGenerator(manager, task);
    if (result == status::kSuccess) {
        task->SetWriteSlotQuality(kQualityGood);
    }
    return result;
}

DWORD CTestIOPoint::ReadGenerator(CCommMgr* manager, CTask* task) {
    // Any other manager, or null, fails the read, even for LINE and SINE, which draw nothing.
    auto* source = dynamic_cast<CTestCommMgr*>(manager);
    if (source == nullptr) {
        return status::kGeneralFailure;
    }
    // Time runs from the task's creation: SINE:2:4000 read 1000 ms later gives about 2, its peak.
    const std::int64_t t = ElapsedMilliseconds(task->Created(), CTimeStamp::Now());
    const double value = GeneratorValue(definition_, t, [&] { return source->DrawRandom(); });
    ResultSlot& slot = task->WriteSlot();
    return StoreValue(value, nativeType_, slot.data, slot.size);
}

DWORD CTestIOPoint::ReadCell(CTask* task) {
    DWORD word = 0;
    const CTestDevice& device = TestDevice();
    const DWORD result = definition_.function == SimulationFunction::Float32
                             ? device.ReadFloat32Cell(definition_.cell, word)
                             : device.ReadInt32Cell(definition_.cell, word);
    if (result == status::kSuccess) {
        // The raw word goes out unconverted; ParseItem has already required a four-byte type.
        task->PutData(&word, sizeof word);
    }
    return result;
}

DWORD CTestIOPoint::DoWrite(CCommMgr*, CTask* task) {
    if (!IsMemoryCell(definition_.function)) {
        task->SetWriteSlotQuality(kQualityRejected);
        return status::kItemReadOnly;
    }
    DWORD word = 0;
    const ResultSlot& slot = task->WriteSlot();
    // The smaller size bounds the copy on both sides; with a shorter slot the remaining bytes of
    // word stay 0.
    std::memcpy(&word, slot.data, std::min<std::size_t>(sizeof word, slot.size));
    CTestDevice& device = TestDevice();
    const DWORD result = definition_.function == SimulationFunction::Float32
                             ? device.WriteFloat32Cell(definition_.cell, word)
                             : device.WriteInt32Cell(definition_.cell, word);
    if (result == status::kSuccess) {
        task->SetWriteSlotQuality(kQualityGood);
    }
    return result;
}

// Nothing is left to finish, since DoRead and DoWrite do their work before returning.
DWORD CTestIOPoint::CompleteIO(CCommMgr*, CTask*) { return status::kSuccess; }

BOOL CTestIOPoint::ConvertsOnRead() { return FALSE; }

}  // namespace qy::yarrock
