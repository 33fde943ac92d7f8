#include "servers/vendor/applicom/applicom_comm_mgr.h"

#include <new>
#include <optional>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/settings_value.h"
#include "servers/vendor/applicom/applicom_library.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnet {
namespace {

constexpr const char* kResourceType = "Applicom";

// The settings text of the resource's row; nullopt when the row or its value cannot be read.
std::optional<std::string> ResourceSettings(const std::string& resource) {
    IGenericResource row;
    if (!AttachDispatchByProgID("QYMOXL.IGenericResource", row)) ThrowStatus(status::kNetworkConnectionFailed);
    try {
        row.Select(FALSE, resource, kResourceType);
        return SettingsValueText(row.GetSettings().get());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // A resource without a row of this server's type raises a dispatch exception.
        return std::nullopt;
    }
}

}  // namespace

CApplicomCommMgr::CApplicomCommMgr(std::string name, const applicom::ApplicomResourceParams& params)
    : CCommMgr(std::move(name)), params_(params) {}

void CApplicomCommMgr::WorkerStarting() {
    short status = 0;
    Applicom().initbus(&status);  // a library that does not open answers 45 to every transfer, which reports it
}

void CApplicomCommMgr::WorkerEnded() {
    short status = 0;
    Applicom().exitbus(&status);
}

CLocalCommMgr::CLocalCommMgr(std::string name, const applicom::ApplicomResourceParams& params)
    : CApplicomCommMgr(std::move(name), params) {}

CImageCommMgr::CImageCommMgr(std::string name, const applicom::ApplicomResourceParams& params)
    : CApplicomCommMgr(std::move(name), params), exchange_(applicom::kMaxItemElements) {}

void CImageCommMgr::WorkerStarting() {
    CApplicomCommMgr::WorkerStarting();
    short channel = Channel(), first = 256, howMany = 1024, status = 0;
    Applicom().AppDestroyCyc(&channel, &first, &howMany, &status);
}

void CImageCommMgr::ServeTask(CTask* task) {
    DestroyRetired();
    CCommMgr::ServeTask(task);
}

void CImageCommMgr::WorkerEnded() {
    DestroyRetired();
    CApplicomCommMgr::WorkerEnded();
}

void CImageCommMgr::DestroyRetired() {
    for (short number : retired_->Take()) {
        short channel = Channel(), howMany = 1, status = 0;
        Applicom().AppDestroyCyc(&channel, &number, &howMany, &status);
    }
}

DWORD NewApplicomCommMgr(const std::string& resource, CCommMgr*& out) {
    out = nullptr;
    const std::optional<std::string> text = ResourceSettings(resource);
    if (!text) return applicom::status::kResourceInvalid;
    // Every field starts at a value the checks refuse, so a text that leaves one out never yields a manager
    // with a board or channel of some earlier resource.
    applicom::ApplicomResourceParams params;
    if (const DWORD refused = applicom::ApplicomResourceFromText(*text, params); refused != status::kSuccess)
        return refused;
    if (params.mode == 0) return NewStartedCommMgr<CLocalCommMgr>(out, resource, params);
    return NewStartedCommMgr<CImageCommMgr>(out, resource, params);
}

}  // namespace qy::sarnet
