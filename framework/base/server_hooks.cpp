/*
 * Routes the framework's calls to whichever ServerHooks object is in force. One atomic pointer
 * names the installed object; while it is null, a lazily built default object answers. The
 * wrappers in namespace hook look the object up anew on each call and turn its exceptions into a
 * status, or for Profile into the default profile. They also reset the out parameters on failure,
 * so callers never see half-made results.
 */
#include "framework/base/server_hooks.h"

#include <atomic>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy {
namespace {

// Built on first use, so it can be called during another file's static initialisation, whatever
// the order.
ServerHooks& DefaultHooks() {
    static ServerHooks defaults;
    return defaults;
}

// Constant-initialised, so a namespace-scope installer in another file can store into it before
// this file's dynamic initialisation without being overwritten later.
std::atomic<ServerHooks*> installed{nullptr};

// The factory rules: exceptions become the status, out is nullptr on failure, 0 without an object is 32800.
template <class Object, class Call>
DWORD RunFactory(Object*& out, Call&& call) noexcept {
    out = nullptr;
    DWORD result = GuardStatus([&] { return call(out); });
    // Without this a caller would take status 0 as leave to dereference a null pointer.
    if (result == status::kSuccess && out == nullptr) {
        result = status::kGeneralFailure;
    }
    // Covers a hook that set out and then threw or returned an error. Only the pointer is dropped;
    // the object is not deleted here.
    if (result != status::kSuccess) {
        out = nullptr;
    }
    return result;
}

}  // namespace

// One shared instance serves every hooks object that does not override this, so the returned
// reference stays valid after the call.
const ServerProfile& ServerHooks::Profile() const {
    static const ServerProfile defaults;
    return defaults;
}

// Start and stop succeed by default so that a unit may leave them out, while the factories below
// refuse, since there is no object they could return.
DWORD ServerHooks::ServerStartHook() { return status::kSuccess; }
DWORD ServerHooks::ServerStopHook() { return status::kSuccess; }
DWORD ServerHooks::NewCommMgr(const std::string&, CCommMgr*&) { return status::kNotImplemented; }
DWORD ServerHooks::NewDevice(CdbRecordset&, CDevice*&) { return status::kNotImplemented; }
DWORD ServerHooks::NewIOPointFromRecord(CdbRecordset&, CIOPoint*&) { return status::kNotImplemented; }
DWORD ServerHooks::NewIOPoint(const std::string&, const std::string&, DWORD, VARTYPE, CIOPoint*&) {
    return status::kNotImplemented;
}
DWORD ServerHooks::CloneIOPoint(const CIOPoint&, CIOPoint*&) { return status::kNotImplemented; }
DWORD ServerHooks::LoadServerErrorText(DWORD, std::string&) { return status::kInvalidStatusCode; }
DWORD ServerHooks::CheckIOPoint(const std::string&, const std::string&, DWORD, VARTYPE&, WORD&) {
    return status::kNotImplemented;
}

// The qualified call bypasses virtual dispatch and forces both function-local statics into being:
// the hooks object first, then its profile.
void BuildDefaultHooks() noexcept { DefaultHooks().ServerHooks::Profile(); }

ServerHooks& ActiveServerHooks() noexcept {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs in between. Acquire pairs with the release store of the installer.
    ServerHooks* hooks = installed.load(std::memory_order_acquire);
    return hooks != nullptr ? *hooks : DefaultHooks();
}

void InstallServerHooks(ServerHooks* hooks) noexcept { installed.store(hooks, std::memory_order_release); }

// The exchange swaps and remembers in one step. Nested scopes must end in reverse order, because
// the destructor puts back its remembered pointer without checking what is installed by then.
ScopedServerHooks::ScopedServerHooks(ServerHooks& hooks) noexcept
    : previous_(installed.exchange(&hooks, std::memory_order_acq_rel)) {}

ScopedServerHooks::~ScopedServerHooks() { installed.store(previous_, std::memory_order_release); }

namespace hook {

// Returns a reference, not a status, so GuardStatus does not fit; a throwing override falls back
// to the default profile.
const ServerProfile& Profile() noexcept {
    try {
        return ActiveServerHooks().Profile();
    } catch (...) {
        return DefaultHooks().Profile();
    }
}

DWORD ServerStartHook() noexcept {
    return GuardStatus([] { return ActiveServerHooks().ServerStartHook(); });
}

DWORD ServerStopHook() noexcept {
    return GuardStatus([] { return ActiveServerHooks().ServerStopHook(); });
}

DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) noexcept {
    return RunFactory(out, [&](CCommMgr*& made) { return ActiveServerHooks().NewCommMgr(resource, made); });
}

DWORD NewDevice(CdbRecordset& row, CDevice*& out) noexcept {
    return RunFactory(out, [&](CDevice*& made) { return ActiveServerHooks().NewDevice(row, made); });
}

DWORD NewIOPointFromRecord(CdbRecordset& row, CIOPoint*& out) noexcept {
    return RunFactory(out, [&](CIOPoint*& made) { return ActiveServerHooks().NewIOPointFromRecord(row, made); });
}

DWORD NewIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type,
                 CIOPoint*& out) noexcept {
    return RunFactory(out, [&](CIOPoint*& made) {
        return ActiveServerHooks().NewIOPoint(device, item, count, type, made);
    });
}

DWORD CloneIOPoint(const CIOPoint& source, CIOPoint*& out) noexcept {
    return RunFactory(out, [&](CIOPoint*& made) { return ActiveServerHooks().CloneIOPoint(source, made); });
}

DWORD LoadServerErrorText(DWORD code, std::string& text) noexcept {
    text.clear();
    DWORD result = GuardStatus([&] { return ActiveServerHooks().LoadServerErrorText(code, text); });
    // The hook may have written part of a text before it failed.
    if (result != status::kSuccess) {
        text.clear();
    }
    return result;
}

DWORD CheckIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE& type,
                   WORD& access) noexcept {
    type = 0;
    access = 0;
    DWORD result = GuardStatus([&] { return ActiveServerHooks().CheckIOPoint(device, item, count, type, access); });
    // Both values are reset again, since a hook can set type and then reject the item.
    if (result != status::kSuccess) {
        type = 0;
        access = 0;
    }
    return result;
}

}  // namespace hook
}  // namespace qy
