#pragma once
// CBatchAdviseTask (later revision): one advise that carries several advises of one device across cycles.
// A unit's PrepareTask groups due advises into a batch on a temporary item covering their range; from then
// on the batch is queued, executed and completed at its own rate, and each cycle hands every member its
// slice of the batch's data through the member's own advise cycle (which delivers but, while the member's
// in-batch flag is set, does not queue it again: the batch carries it).
//
// The batch lives while all its members stay: when one leaves because it was stopped, the batch dissolves,
// every other member goes back to being queued on its own (and, as its unit says through MayGroupAgain, to
// being groupable), and the batch destroys its temporary item and itself. NextSlot then answers 32843,
// which the worker drops (the batch no longer exists); Complete answers 0x8000. No 32843 ever reaches a
// caller.
//
// A member without a free result slot (its consumer is behind) does not end the batch: it reports the
// status through its own error cycle (32807 once per overflow) and sits out that one cycle; the batch
// transfers for the others and offers the member a slot again at its next cycle.
//
// A batch may be merged into a larger one: a unit's PrepareTask that takes a due batch (or is handed one)
// builds the larger batch and lets the smaller hand its members over (HandMembersTo), with the passes they
// hold, and the smaller destroys its item and itself without a word to any caller.
//
// A stop ends a member at once, as it ends an advise on its own: the member's Stop sets the batch's notice,
// the queue hands the batch out although it is not due (IsStopPending), and its NextSlot gives the stopped
// member its final result without a transfer and dissolves; the others keep their schedules on their own
// (and are grouped again when they fall due). A member stopped while the batch executes gets its final
// result from that cycle's completion.
//
// Counts. The batch counts nothing on itself: its queueing counts one pass on every member instead
// (CountMembersQueued, called by CCommMgr::QueueTask), and every delivery of a member's result (or its
// sit-out's error cycle) releases one. A member also keeps, while it is in the batch, the pass it was
// queued with when it was grouped; it is released when the member leaves. Since the batch's first cycle
// follows its building rather than a queueing, AddMember counts that cycle's pass; a member handed over
// from a merged batch brings both of its passes along. So a member's pending count never runs down to 0
// before its final result is delivered.
//
// Building, in the worker's PrepareTask (the unit's grouping): take the members out of the device's list
// and the manager's queue without their slots (BatchMembers::Take with Slot::Leave) - the batch takes
// them in its NextSlot, which the later worker calls after PrepareTask - build the batch, add the handed-in
// advise and the others (BatchMembers::MoveTo, which lets a batch among them hand its members over) and
// return the batch. A unit never groups an advise already in a batch, a finished advise, a batch with a
// stop pending, or any task that is not an advise.
//
// Slicing: DeliverSlice, whose base takes SliceWithin (batch_slice.h); a member whose slice does not lie
// within the batch slot gets kInternalError with quality 0 and no data. A unit whose members' data is not a
// plain run of the batch's (a bit of a word) derives its batch and overrides it.
//
// Threads and locks: built, executed, completed, merged and dissolved in the device's worker; Stop from any
// thread. The batch's task lock guards its member list only and is never held while a member is called;
// each member's own lock makes its Stop exclusive with its cycle.
#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

#include "framework/tasks/advise_task.h"

namespace qy {

class CBatchAdviseTask : public CAdviseTask {
public:
    // item: the temporary item, destroyed with the batch. One owned slot, no completion, user data 0,
    // first report pending. buffer/size: an optional caller buffer.
    CBatchAdviseTask(CIOPoint* item, DWORD rate, void* buffer, DWORD size);

    // The worker's PrepareTask only, before the batch's first NextSlot: appends member, sets its in-batch
    // flag and counts the first cycle's pass on it.
    void AddMember(CAdviseTask* member);
    // The worker's PrepareTask only, on a batch out of the queue (taken, or the one handed in) that has not
    // taken its slots: every member moves to larger, in order, with the passes it holds (the one it kept and
    // this cycle's), and this batch destroys its item and itself.
    void HandMembersTo(CBatchAdviseTask& larger);
    // A queue pass given back on every member (a batch taken out of the queue and put back).
    void ReleaseMembersPass();
    // The members now (counted references).
    std::vector<WZRef<CAdviseTask>> Members();

    // A stopped member ends with its final result and the batch dissolves. Otherwise takes the batch's own
    // slot and then every member's; a member without a free slot sits this cycle out (its error cycle
    // reports the status) and the batch goes on. 32843 once the batch has destroyed itself, else 0.
    DWORD NextSlot() override;
    // Hands every member but those sitting out its slice (DeliverSlice); a member whose cycle answers 0x8000
    // (it was stopped) leaves and the batch dissolves. 0x8000 once the batch has destroyed itself; else the batch's slot is consumed and
    // the batch queued again through its device, and the result is 0.
    DWORD Complete() override;
    // Stops the batch and every member with status. Returns 0.
    DWORD Stop(DWORD status) override;

    // CCommMgr::QueueTask: one pass counted and the queued time stamped on every member.
    void CountMembersQueued();
    // The batch is stopped, or one of its members is (their Stop sets the notice the batch hands them), so
    // the queue hands the batch out at once. Takes no lock.
    bool IsStopPending() override;

protected:
    ~CBatchAdviseTask() override = default;

    // The unit's points. DeliverSlice: hands member its part of this cycle's slot (the batch's write slot,
    // whose data only the worker writes) and returns what the member's PutResult returns; the base delivers
    // SliceWithin through DeliverPart. MayGroupAgain: a member going back to its own queueing as the batch
    // dissolves, before it is queued (the unit marks it groupable again); the base does nothing. Both run in
    // the worker without the batch's lock.
    virtual DWORD DeliverSlice(CAdviseTask& member, const ResultSlot& slot);
    virtual void MayGroupAgain(CAdviseTask& member);

private:
    // Takes member out of the list and clears its in-batch flag; the caller releases its passes.
    void TakeOut(CAdviseTask* member);
    // Every remaining member leaves and is queued on its own. slotsTaken: members that took a slot in
    // this NextSlot, which they give back; cyclePassCounted: the members still hold this cycle's pass
    // (the batch dissolves before its execution), which goes too; keepSchedules: each keeps the queued time
    // it had (the batch is dissolved ahead of its due time), else it is queued as of now, and a cycle that
    // passed without its execution leaves it due at its grid's next instant.
    void Dissolve(const std::vector<CAdviseTask*>& slotsTaken, bool cyclePassCounted, bool keepSchedules);
    // A stopped member leaves with its final result (the stop status), without a transfer.
    void EndStoppedMember(CAdviseTask* member);
    bool HasMembers();
    // Destroys the temporary item and the batch. The last call a batch makes.
    void Dispose();

    // Appends member without counting a pass.
    void Append(CAdviseTask* member);
    // Marks member as sitting this cycle out.
    void SitOut(CAdviseTask* member);
    // The members sitting this cycle out, and none from now on.
    std::unordered_set<CAdviseTask*> TakeSittingOut();

    std::vector<WZRef<CAdviseTask>> members_;  // under the task lock
    std::unordered_set<CAdviseTask*> sittingOut_;  // under the task lock: members without a slot this cycle
    // Set by a member's Stop; shared with the members, so a member never touches a batch that is gone.
    std::shared_ptr<std::atomic<bool>> memberStopped_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qy
