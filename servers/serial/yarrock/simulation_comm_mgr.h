#pragma once
// CTestCommMgr: the manager of one simulation resource (a thread name). It opens nothing; its worker runs
// the tasks of the devices bound to it like any other manager's. It owns the pseudo-random source of the
// RANDOM items executed by its worker, seeded from the tick count when the manager is created, so no two
// workers ever draw from one generator at the same time.
#include <memory>
#include <string>

#include "framework/managers/comm_mgr.h"
#include "servers/serial/yarrock/random_source.h"

namespace qy::yarrock {

class CTestCommMgr : public CCommMgr {
public:
    // An empty resource name throws StatusError(32800). random: the source to draw from (tests); nullptr:
    // the C runtime generator seeded from GetTickCount.
    explicit CTestCommMgr(const std::string& resourceName, std::unique_ptr<RandomSource> random = nullptr);
    ~CTestCommMgr() override;

    // Only the worker thread draws.
    int DrawRandom() { return random_->Next(); }

private:
    std::unique_ptr<RandomSource> random_;
};

}  // namespace qy::yarrock
