#pragma once
// CModbusBatchReadTask: one Modbus read that serves several due advises of one device and one reference.
// Its item is the batch item (modbus_batch.h: VT_UI2 registers, or VT_UI1 bytes of coils or inputs from a
// multiple of 8); the read fills the batch's slot in wire order, and completing the batch hands every
// member its part: registers from (member offset - batch offset) x 2, a VT_BOOL bit member 1 or 0 from its
// own bit, any other bit member the bytes from its byte on. Each member converts its part itself (swaps,
// BCD) when it is delivered. Members share the batch's status: a failed read gives every member the same
// error. The base slicing (element size of the batch item's type) cannot place bits, hence the override.
//
// Only framework types are used for the members (address, requested type, element count), so any server
// that reads Modbus items in blocks can use it as it is.
//
// Threads: built, executed and completed in the worker of the device's communication manager; a member
// may be stopped from a caller thread meanwhile (its own lock makes that exclusive with its PutResult,
// and a stopped advise member reports 0x8000 as its final result). Stop is the base task's.
#include "framework/tasks/batch_read_task.h"

namespace qy::modbus {

class CModbusBatchReadTask;
class CModbusBatchReadTask : public CBatchReadTask {
public:
    // item: the batch item, destroyed with the batch; reference: the Modbus reference of item and members.
    CModbusBatchReadTask(CIOPoint* item, DWORD reference);

    // Hands every member its part with the batch slot's status, quality, started and done times, then
    // destroys the batch item and the batch. Returns 0.
    DWORD Complete() override;
    // The same after storing status, quality and done time in the batch slot (the read filled its data),
    // without copying the started time. Returns 0.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;

protected:
    ~CModbusBatchReadTask() override = default;

private:
    void DeliverParts(bool copyStarted);

    DWORD reference_;
};

}  // namespace qy::modbus
