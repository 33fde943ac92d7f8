/*
 * Serves the object side of late-bound calls from a table of members, filled by Add and indexed by
 * DISPID and by lower-case name. GetIDsOfNames turns a name into the id; Invoke checks the frame,
 * picks the method, get or put that the flags ask for, and runs it with the arguments in declared
 * order. Mistakes in the table throw from Add, while a failing member is answered with an HRESULT.
 * Add takes no lock, so the table has to be complete before calls arrive from other threads.
 */
#include "platform/com/dispatch_object.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace qy {

namespace {

std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs before anything indexes the caller's arrays, so that a count without its array is refused
// rather than read through null.
HRESULT CheckFrame(const DISPPARAMS& params) {
    if (params.cArgs > 0 && !params.rgvarg) return E_INVALIDARG;
    if (params.cNamedArgs > params.cArgs) return E_INVALIDARG;
    if (params.cNamedArgs > 0 && !params.rgdispidNamedArgs) return E_INVALIDARG;
    return S_OK;
}

// A put may name its value DISPID_PROPERTYPUT (callers usually do); nothing else takes named arguments.
HRESULT CheckNamedArgs(const DISPPARAMS& params, bool put) {
    if (params.cNamedArgs == 0) return S_OK;
    if (put && params.cNamedArgs == 1 && params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) return S_OK;
    return DISP_E_NONAMEDARGS;
}

HRESULT RaiseException(EXCEPINFO* excepInfo, SCODE scode, const std::string& text, const std::string& source) {
    if (excepInfo) {
        *excepInfo = EXCEPINFO{};
        excepInfo->scode = scode;
        excepInfo->bstrSource = AllocBstr(source);
        excepInfo->bstrDescription = AllocBstr(text);
    }
    return DISP_E_EXCEPTION;
}

// Exceptions never cross the interface: a member's failure becomes the call's result.
HRESULT CallMember(const MemberInvoker& invoke, MemberCall& call, EXCEPINFO* excepInfo, const std::string& source) {
    try {
        return invoke(call);
    } catch (const DispatchError& e) {
        return RaiseException(excepInfo, e.scode, e.text, source);
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base, and answers with
        // a bare code because building texts would need more memory.
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return RaiseException(excepInfo, E_FAIL, e.what(), source);
    } catch (...) {
        return RaiseException(excepInfo, E_UNEXPECTED, "unexpected failure", source);
    }
}

}  // namespace

void DispatchMembers::Add(DISPID id, std::string name, MemberKind kind, UINT argCount, MemberInvoker invoker) {
    const std::string key = LowerAscii(name);
    auto named = byName_.find(key);
    // A get and a put may share one id and name: "Size" as the get of 5, then "size" as the put of
    // 5, passes, but the same name with id 6 throws.
    if (named != byName_.end() && named->second != id)
        throw std::logic_error("dispatch member name used twice: " + name);
    Member& member = members_[id];
    if (member.name.empty()) {
        member.name = name;
    } else if (LowerAscii(member.name) != key) {
        throw std::logic_error("dispatch member " + std::to_string(id) + " has two names");
    }
    std::optional<Entry>& slot = kind == MemberKind::Method        ? member.method
                                 : kind == MemberKind::PropertyGet ? member.get
                                                                   : member.put;
    if (slot) throw std::logic_error("dispatch member defined twice: " + name);
    slot = Entry{argCount, std::move(invoker)};
    byName_[key] = id;
}

const DispatchMembers::Entry* DispatchMembers::Choose(const Member& member, WORD flags) {
    // A put flag decides first, with no fallback: both put kinds use the same entry, and a member
    // without one is not found.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) return member.put ? &*member.put : nullptr;
    // Callers that cannot tell a method from a property send both flags: the method wins.
    if ((flags & DISPATCH_METHOD) != 0 && member.method) return &*member.method;
    if ((flags & DISPATCH_PROPERTYGET) != 0 && member.get) return &*member.get;
    return nullptr;
}

HRESULT DispatchMembers::Invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr, const std::string& source) const {
    // Emptied before the first check so that result is valid on each failure path; VariantInit
    // frees nothing, so the caller must not pass a VARIANT that owns a value.
    if (result) VariantInit(result);
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!params) return E_INVALIDARG;
    HRESULT hr = CheckFrame(*params);
    if (FAILED(hr)) return hr;

    const auto found = members_.find(id);
    if (found == members_.end()) return DISP_E_MEMBERNOTFOUND;
    const Entry* entry = Choose(found->second, flags);
    if (!entry) return DISP_E_MEMBERNOTFOUND;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    hr = CheckNamedArgs(*params, put);
    if (FAILED(hr)) return hr;
    // The count must match exactly, and for a put it includes the value put.
    if (params->cArgs != entry->argCount) return DISP_E_BADPARAMCOUNT;

    // rgvarg carries the last argument first; members take them in the order they are declared.
    std::vector<const VARIANT*> natural(params->cArgs);
    for (UINT i = 0; i < params->cArgs; ++i) natural[i] = &params->rgvarg[params->cArgs - 1 - i];
    MemberCall call{natural, put ? nullptr : result};
    hr = CallMember(entry->invoke, call, excepInfo, source);
    // failedArg counts in declared order, argErr in rgvarg order: with three arguments, a failure
    // in the first (0) is reported as 2.
    if (call.argFailed && argErr) *argErr = params->cArgs - 1 - call.failedArg;
    return hr;
}

HRESULT DispatchMembers::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, DISPID* ids) const {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || nameCount == 0) return E_INVALIDARG;
    std::fill(ids, ids + nameCount, DISPID_UNKNOWN);
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const auto found = byName_.find(LowerAscii(Utf16ToUtf8(names[0])));
    if (found == byName_.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = found->second;
    // Parameter names are not looked up: with nameCount 2 and a known member, ids[0] holds its id,
    // ids[1] stays DISPID_UNKNOWN and the call still fails.
    return nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

}  // namespace qy
