// How an Applicom device merges advises into one block read (PrepareTask), on the framework's batch advise.
// Members taken out of the queue go back exactly as they were when the block point or the batch cannot be
// made (BatchMembers::PutBack): the seed is then served on its own.
#include <cstdint>
#include <vector>

#include "framework/tasks/batch_members.h"
#include "servers/vendor/applicom/applicom_batch_task.h"
#include "servers/vendor/applicom/applicom_comm_mgr.h"
#include "servers/vendor/applicom/applicom_device.h"
#include "servers/vendor/applicom/applicom_io_point.h"
#include "servers/vendor/applicom/protocol/applicom_blocks.h"

namespace qy::sarnet {
namespace {

bool WithinRateWindow(DWORD a, DWORD b) { return (a > b ? a - b : b - a) <= kBatchRateWindowMs; }

// The advise (a batch too) of a local point, or null.
CLocalIOPoint* LocalPointOf(CTask* task) {
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    return advise != nullptr ? dynamic_cast<CLocalIOPoint*>(advise->Item()) : nullptr;
}

}  // namespace

std::optional<BatchPlace> CLocalDevice::BatchPlaceOf(CTask* task) {
    const CLocalIOPoint* point = LocalPointOf(task);
    if (point == nullptr) return std::nullopt;
    return BatchPlace{point->Fields().itemType, static_cast<std::int64_t>(point->Fields().address)};
}

CTask* CLocalDevice::PrepareTask(CTask* picked) {
    CAdviseTask* seed = GroupableAdvise(picked);
    CLocalIOPoint* point = LocalPointOf(seed);
    if (point == nullptr || dynamic_cast<CLocalCommMgr*>(GetCommMgr()) == nullptr) return picked;
    if (BatchLinkOf(*seed) != BatchLink::MayBatch) return picked;
    SetBatchLink(*seed, BatchLink::Seeded);

    const int type = point->Fields().itemType;
    // The block covers each advise's element count, so no client's slice reads past the batch's data.
    DWORD start = point->Fields().address;
    DWORD length = point->GetElementCount();
    const DWORD limit =
        applicom::ItemTypeToElementKind(type) == applicom::kBitKind ? 128 : applicom::BlockLimit(0, 0, type, 0);
    if (limit < length) return picked;  // nothing can join

    DWORD grownStart = start;
    DWORD grownLength = length;
    BatchMembers taken;
    GatherPlacedAdvises(
        *this, TaskListLock(), TaskList(), *seed,
        ReachOf(static_cast<std::uint64_t>(type), start, static_cast<std::int64_t>(start) + length, limit), taken,
        [&](CAdviseTask& candidate) {
            const CLocalIOPoint* other = LocalPointOf(&candidate);
            if (other == nullptr || !WithinRateWindow(candidate.Rate(), seed->Rate())) return false;
            grownStart = start;
            grownLength = length;
            return applicom::MergeLocalBlock(grownStart, grownLength, type, other->Fields().address,
                                             other->GetElementCount(), other->Fields().itemType, limit) != FALSE;
        },
        [&](CAdviseTask&) {
            start = grownStart;
            length = grownLength;
        });
    if (taken.Empty()) return picked;
    CBatchAdviseTask* batch = AssembleBatchAdvise(seed, taken, *this, [&](CIOPoint*& block, CBatchAdviseTask*& made) {
        block = NewObject<CLocalIOPoint>(CLocalIOPoint::Block{}, GetName(), start, length, type);
        made = NewObject<CLocalBatchTask>(block, seed->Rate());
    });
    return batch != nullptr ? batch : picked;
}

namespace {

// The advise (a batch too) of an image point, or null.
CImageIOPoint* ImagePointOf(CTask* task) {
    auto* advise = dynamic_cast<CAdviseTask*>(task);
    return advise != nullptr ? dynamic_cast<CImageIOPoint*>(advise->Item()) : nullptr;
}

}  // namespace

std::optional<BatchPlace> CImageDevice::BatchPlaceOf(CTask* task) {
    const CImageIOPoint* point = ImagePointOf(task);
    if (point == nullptr) return std::nullopt;
    return BatchPlace{point->Fields().itemType, static_cast<std::int64_t>(point->Fields().address)};
}

// As the local rule, in the equipment's address units: an element spans factor + 1 of them, the block may
// span limit x (factor + 1), and a candidate joins only a whole number of elements from the block's start
// (applicom_blocks.h). The block point reads the block's span in elements.
CTask* CImageDevice::PrepareTask(CTask* picked) {
    CAdviseTask* seed = GroupableAdvise(picked);
    CImageIOPoint* point = ImagePointOf(seed);
    auto* channel = dynamic_cast<CImageCommMgr*>(GetCommMgr());
    if (point == nullptr || channel == nullptr) return picked;
    if (BatchLinkOf(*seed) != BatchLink::MayBatch) return picked;
    SetBatchLink(*seed, BatchLink::Seeded);

    const int type = point->Fields().itemType;
    DWORD start = point->Fields().address;
    WORD limit = 0;
    int factor = 0;
    // Protocol 41's row holds column 0 only: with another equipment kind there is no limit, and no grouping.
    if (!applicom::GetBlockLimits(channel->Protocol(), kind_, applicom::ItemTypeNormalise(type), start, limit, factor))
        return picked;
    const std::uint64_t units = static_cast<std::uint64_t>(factor) + 1;
    const std::uint64_t span = std::uint64_t{point->GetElementCount()} * units;
    if (span > std::uint64_t{limit} * units || start + span > 0x100000000ULL) return picked;
    DWORD length = static_cast<DWORD>(span);
    DWORD grownStart = start;
    DWORD grownLength = length;
    BatchMembers taken;
    std::vector<CImageIOPoint*> clients;
    GatherPlacedAdvises(
        *this, TaskListLock(), TaskList(), *seed,
        ReachOf(static_cast<std::uint64_t>(type), start, static_cast<std::int64_t>(start) + length,
                static_cast<std::int64_t>(limit * units)),
        taken,
        [&](CAdviseTask& candidate) {
            const CImageIOPoint* other = ImagePointOf(&candidate);
            if (other == nullptr || !WithinRateWindow(candidate.Rate(), seed->Rate())) return false;
            grownStart = start;
            grownLength = length;
            return applicom::MergeImageBlock(grownStart, grownLength, type, other->Fields().address,
                                             other->GetElementCount(), other->Fields().itemType, channel->Protocol(),
                                             kind_, limit, factor) != FALSE;
        },
        [&](CAdviseTask& joined) {
            start = grownStart;
            length = grownLength;
            if (dynamic_cast<CBatchAdviseTask*>(&joined) == nullptr) clients.push_back(ImagePointOf(&joined));
        });
    // A client's own function is no longer read: it goes at once, outside the device's locks (a batch's block
    // point goes with its batch).
    for (CImageIOPoint* client : clients) client->DestroyCyclicFunction(*channel);
    if (taken.Empty()) return picked;
    const DWORD elements = static_cast<DWORD>(length / units);
    CBatchAdviseTask* batch = AssembleBatchAdvise(seed, taken, *this, [&](CIOPoint*& block, CBatchAdviseTask*& made) {
        block = NewObject<CImageIOPoint>(CImageIOPoint::Block{}, GetName(), start, elements, type);
        made = NewObject<CImageBatchTask>(block, seed->Rate(), factor);
    });
    return batch != nullptr ? batch : picked;
}

}  // namespace qy::sarnet
