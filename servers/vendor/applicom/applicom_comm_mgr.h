#pragma once
// The communication managers of the Applicom server: one per communication resource, one channel of one
// interface board, whose settings string ("Board ID=..;Channel Number=..;Mode=..;Protocol=..") fixes how it
// is used. Mode 0, local: the board's own database (CLocalCommMgr); mode 1, image: the equipment on the
// channel (CImageCommMgr). Each manager's worker opens Applicom.dll for its own thread before its first task
// (initbus) and closes it after its last (exitbus): the library is opened per thread, and every transfer of
// the resource runs in that worker.
//
// Threads: built in the loading thread; the settings never change afterwards.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/managers/comm_mgr.h"
#include "servers/vendor/applicom/protocol/applicom_settings.h"

namespace qy::sarnet {

class CApplicomCommMgr : public CCommMgr {
public:
    const applicom::ApplicomResourceParams& Params() const noexcept { return params_; }
    short BoardId() const noexcept { return static_cast<short>(params_.boardId); }
    // (board ID - 1) x 4 + channel number: how the library numbers a channel.
    short Channel() const noexcept { return static_cast<short>((params_.boardId - 1) * 4 + params_.channelNumber); }
    int Protocol() const noexcept { return params_.protocol; }

protected:
    // params: checked by ApplicomResourceFromText.
    CApplicomCommMgr(std::string name, const applicom::ApplicomResourceParams& params);

    void WorkerStarting() override;
    void WorkerEnded() override;

private:
    applicom::ApplicomResourceParams params_;
};

class CLocalCommMgr final : public CApplicomCommMgr {
public:
    CLocalCommMgr(std::string name, const applicom::ApplicomResourceParams& params);
};

// The cyclic functions that image points gave up (a point deleted, a batch's block point gone) and that the
// channel's worker destroys: the library is opened per thread, so another thread's AppDestroyCyc would answer
// 45 and the function would run on until the channel has none left. Shared by the manager and its points, so
// a point that goes after its manager hands its number to no freed object.
//
// Threads: Retire from any thread; Take in the worker.
class RetiredCyclicFunctions {
public:
    void Retire(short number) {
        std::lock_guard lock(mutex_);
        numbers_.push_back(number);
    }
    std::vector<short> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(numbers_, {});
    }

private:
    std::mutex mutex_;
    std::vector<short> numbers_;
};

// CImageCommMgr: a channel of a board and the equipment on it. Its worker, once it has opened the library,
// stops every cyclic function of the channel (a server that ended without stopping them leaves them running),
// destroys the functions its points gave up before each task it serves, and those still given up at its end
// before it closes the library.
class CImageCommMgr final : public CApplicomCommMgr {
public:
    CImageCommMgr(std::string name, const applicom::ApplicomResourceParams& params);

    const std::shared_ptr<RetiredCyclicFunctions>& Retired() const noexcept { return retired_; }
    // The worker: waits up to milliseconds unless the worker is to stop; false when it is.
    bool WaitUnlessStopping(DWORD milliseconds) { return !StopEvent().Wait(milliseconds); }
    // The worker's exchange area for transcyc: 4,095 cells of 32 bits.
    std::vector<LONG>& Exchange() noexcept { return exchange_; }

protected:
    void WorkerStarting() override;
    void WorkerEnded() override;
    void ServeTask(CTask* task) override;

private:
    void DestroyRetired();

    std::shared_ptr<RetiredCyclicFunctions> retired_ = std::make_shared<RetiredCyclicFunctions>();
    std::vector<LONG> exchange_;
};

// The NewCommMgr hook: the resource's row of type "Applicom" read, its settings checked, and the manager of
// its mode built and started. 0 with out; 32830 when the configuration database's resource object cannot be
// had; 32911 for a row that cannot be read or a text that does not parse or names another mode than 0 or
// 1; 32912 and 32913 for a board or channel out of range (ApplicomResourceFromText); 32800 when the worker
// does not start.
DWORD NewApplicomCommMgr(const std::string& resource, CCommMgr*& out);

}  // namespace qy::sarnet
