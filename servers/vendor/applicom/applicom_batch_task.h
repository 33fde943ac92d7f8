#pragma once
// The batch advises of the Applicom server: the framework's batch advise (batch_advise_task.h), which carries
// advises of one device that a device's PrepareTask merged into one block read, hands each its slice every
// cycle, lets a client without a free slot sit a cycle out (32807), and dissolves when a client is stopped.
// What is the Applicom server's own: a client going back to its own queueing as the batch dissolves may seed
// and join batches again (its batch link, applicom_device.h).
//
// CLocalBatchTask: its block is a run of a board's database; a client's slice starts (client address - block
// address) elements in and is the client's element count long (the framework's slicing).
//
// Threads: as the framework's batch advise: built, executed, completed and dissolved in the worker.
#include "framework/tasks/batch_advise_task.h"

namespace qy::sarnet {

class CLocalBatchTask final : public CBatchAdviseTask {
public:
    // block: the batch's block point (destroyed with the batch), rate: the seed's.
    CLocalBatchTask(CIOPoint* block, DWORD rate);

protected:
    ~CLocalBatchTask() override;
    void MayGroupAgain(CAdviseTask& client) override;
};

// CImageBatchTask: its block is a run of the equipment's memory in the protocol's address units, each element
// spanning factor + 1 of them; a client's slice starts (client address - block address) / (factor + 1)
// elements in and is the client's element count long. A client whose address is no whole number of elements
// from the block's start, or whose slice would pass the batch's data, gets no data (the framework's failure).
// The block point's cyclic function goes with the block point (its number to the channel's worker).
class CImageBatchTask final : public CBatchAdviseTask {
public:
    CImageBatchTask(CIOPoint* block, DWORD rate, int factor);

protected:
    ~CImageBatchTask() override;
    DWORD DeliverSlice(CAdviseTask& client, const ResultSlot& slot) override;
    void MayGroupAgain(CAdviseTask& client) override;

private:
    int factor_;
};

}  // namespace qy::sarnet
