#pragma once
// How the store's failures leave the automation objects: through IDispatch as a dispatch exception that
// carries the SCODE and the text, through a vtable method as the bare HRESULT.
#include <new>

#include "platform/com/dispatch_object.h"
#include "platform/moxl/moxl_error.h"

namespace qy::moxl {

// Runs a member's body; a MoxlError becomes the DispatchError that the dispatch base reports.
template <typename F>
auto Raising(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const MoxlError& error) {
        throw DispatchError{error.code(), error.what()};
    } catch (const std::bad_alloc&) {
        throw DispatchError{E_OUTOFMEMORY, "Out of memory."};
    }
}

// Runs a vtable method's body and answers its HRESULT.
template <typename F>
HRESULT Answering(F&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const MoxlError& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace qy::moxl
