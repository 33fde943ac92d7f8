/*
 * Binds a driver to an automation object and carries the typed helpers' calls through
 * IDispatch::Invoke. The header's templates build the arguments and read the result; the code here
 * reverses the arguments, makes the call and turns a failure into a C++ exception. Binding reports
 * failure by its return value instead.
 */
#include "platform/com/dispatch_driver.h"

#include <cstdio>
#include <vector>

#include "platform/com/com_api.h"

namespace qy {

namespace {

std::string DescribeHresult(HRESULT hr) {
    char text[48];
    std::snprintf(text, sizeof text, "OLE call failed: 0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

OleException::OleException(HRESULT hr) : std::runtime_error(DescribeHresult(hr)), hr_(hr) {}

// The base class is built before the members, so it copies the text while description is still
// whole; the move into description_ comes after.
DispatchException::DispatchException(SCODE scode, WORD code, std::string description, std::string source)
    : std::runtime_error(description.empty() ? DescribeHresult(scode) : description),
      scode_(scode),
      code_(code),
      description_(std::move(description)),
      source_(std::move(source)) {}

bool DispatchDriver::AttachDispatchByProgID(std::string_view progId, HRESULT* error) {
    ReleaseDispatch();
    CLSID clsid{};
    const std::u16string wide = Utf8ToUtf16(progId);
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (SUCCEEDED(hr)) {
        ComPtr<IUnknown> running;
        // A running object that has no IDispatch does not end the search; a new instance is tried
        // next.
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, running.Receive())) &&
            SUCCEEDED(running.QueryInterface(IID_IDispatch, dispatch_))) {
            if (error) *error = S_OK;
            return true;
        }
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, dispatch_.ReceiveVoid());
    }
    if (error) *error = hr;
    return SUCCEEDED(hr);
}

void DispatchDriver::Fail(HRESULT hr) { throw OleException(hr); }

void DispatchDriver::Invoke(DISPID id, WORD flags, std::span<ComVariant> args, VARIANT* result) const {
    if (!dispatch_) Fail(E_POINTER);
    // DISPPARAMS wants the last argument first. The copies are shallow: the ComVariants keep ownership.
    std::vector<VARIANTARG> reversed(args.size());
    // With args {a, b, v}, reversed becomes {v, b, a}; a put's value, passed last, thus lands in
    // rgvarg[0], the one argument namedPut names.
    for (std::size_t i = 0; i < args.size(); ++i) reversed[i] = args[args.size() - 1 - i].get();
    DISPID namedPut = DISPID_PROPERTYPUT;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS params{reversed.data(), put ? &namedPut : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};

    EXCEPINFO info{};
    UINT argErr = 0;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        // The exception takes UTF-8 copies of the strings, so the BSTRs can be freed before the
        // throw.
        DispatchException failure(info.scode, info.wCode, BstrToUtf8(info.bstrDescription), BstrToUtf8(info.bstrSource));
        ClearExcepInfo(info);
        throw failure;
    }
    ClearExcepInfo(info);  // an object may fill it even when it reports another failure
    if (FAILED(hr)) Fail(hr);
}

}  // namespace qy
