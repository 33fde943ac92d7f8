#include "servers/serial/yarrock/simulation_comm_mgr.h"

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/win32/clock.h"

namespace qy::yarrock {
namespace {

const std::string& RequireName(const std::string& resourceName) {
    if (resourceName.empty()) {
        ThrowStatus(status::kGeneralFailure);
    }
    return resourceName;
}

}  // namespace

CTestCommMgr::CTestCommMgr(const std::string& resourceName, std::unique_ptr<RandomSource> random)
    : CCommMgr(RequireName(resourceName)),
      random_(random ? std::move(random) : std::make_unique<CrtRandom>(::GetTickCount())) {}

// The worker draws from random_, so it must end before the source goes.
CTestCommMgr::~CTestCommMgr() { StopThread(); }

}  // namespace qy::yarrock
