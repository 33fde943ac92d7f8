#pragma once
// The communication managers of the Applicom server: one per communication resource, one channel of one
// interface board, whose settings string ("Board ID=..;Channel Number=..;Mode=..;Protocol=..") fixes how it
// is used. Mode 0, local: the board's own database (CLocalCommMgr); mode 1, image: the equipment on the
// channel (CImageCommMgr). Each manager's worker opens Applicom.dll for its own thread before its first task
// (initbus) and closes it after its last (exitbus): the library is opened per thread, and every transfer of
// the resource runs in that worker.
//
// Threads: built in the loading thread; the settings never change afterwards.
#include <string>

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

// The NewCommMgr hook: the resource's row of type "Applicom" read, its settings checked, and the manager of
// its mode built and started. 0 with out; 32830 when the configuration database's resource object cannot be
// had; 32911 for a row that cannot be read or a text that does not parse or names another mode than 0 or
// 1; 32912 and 32913 for a board or channel out of range (ApplicomResourceFromText); 32800 when the worker
// does not start.
DWORD NewApplicomCommMgr(const std::string& resource, CCommMgr*& out);

}  // namespace qy::sarnet
