#pragma once
// The client side of a late-bound call: a holder of one IDispatch and typed helpers that make each call a
// single IDispatch::Invoke with a fixed DISPID. Wrapper classes of automation objects are built on it.
//
// Failures throw: a dispatch exception from the object (DISP_E_EXCEPTION) as DispatchException with the
// object's SCODE and text; any other failed HRESULT (the call itself, an argument that cannot be made, a
// result that does not convert to the type asked for, a call on an empty driver) as OleException.
//
// Arguments are C++ values in the order the member declares them (the driver reverses them into
// DISPPARAMS): std::string or a string literal -> VT_BSTR, bool -> VT_BOOL, SHORT -> VT_I2, LONG -> VT_I4,
// double -> VT_R8, VARIANT or ComVariant -> a copy, ComPtr<IDispatch> -> VT_DISPATCH.
//
// Threads: a driver is a value used by one thread at a time, like any wrapper object.
#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qy {

// A call that failed with an HRESULT of its own.
class OleException : public std::runtime_error {
public:
    explicit OleException(HRESULT hr);
    HRESULT Error() const { return hr_; }

private:
    HRESULT hr_;
};

// A call the object failed with a dispatch exception.
class DispatchException : public std::runtime_error {
public:
    DispatchException(SCODE scode, WORD code, std::string description, std::string source);
    SCODE Scode() const { return scode_; }
    WORD Code() const { return code_; }  // the object's own error code, when it gave one instead of an SCODE
    const std::string& Description() const { return description_; }
    const std::string& Source() const { return source_; }

private:
    SCODE scode_;
    WORD code_;
    std::string description_;
    std::string source_;
};

class DispatchDriver {
public:
    DispatchDriver() = default;
    // Takes over one reference the caller owns.
    explicit DispatchDriver(IDispatch* owned) : dispatch_(ComPtr<IDispatch>::Adopt(owned)) {}

    // Binds to the class of the ProgID (UTF-8): to a running object of the class when one is registered,
    // else to a new instance. Any object held before is released first. False when the ProgID is unknown or
    // no object can be had; error (if given) receives the failing HRESULT.
    bool AttachDispatchByProgID(std::string_view progId, HRESULT* error = nullptr);
    // Takes over one reference the caller owns, releasing any object held before.
    void AttachDispatch(IDispatch* owned) { dispatch_ = ComPtr<IDispatch>::Adopt(owned); }
    // Hands the reference out to the caller; the driver becomes empty.
    IDispatch* DetachDispatch() { return dispatch_.Detach(); }
    void ReleaseDispatch() { dispatch_.Reset(); }
    IDispatch* Dispatch() const { return dispatch_.Get(); }
    bool IsBound() const { return static_cast<bool>(dispatch_); }

    // A method; R is void or a DispatchArg result type.
    template <typename R = void, typename... A>
    R InvokeMethod(DISPID id, const A&... args) const {
        auto frame = MakeArgs(args...);
        return Call<R>(id, DISPATCH_METHOD, frame);
    }

    template <typename R>
    R GetProperty(DISPID id) const {
        std::array<ComVariant, 0> none;
        return Call<R>(id, DISPATCH_PROPERTYGET, none);
    }

    template <typename T>
    void SetProperty(DISPID id, const T& value) const {
        auto frame = MakeArgs(value);
        Call<void>(id, DISPATCH_PROPERTYPUT, frame);
    }

    // A parameterised put: the parameters first, the value put last.
    template <typename... A>
    void SetParamProperty(DISPID id, const A&... paramsThenValue) const {
        static_assert(sizeof...(A) >= 1, "a put needs the value put");
        auto frame = MakeArgs(paramsThenValue...);
        Call<void>(id, DISPATCH_PROPERTYPUT, frame);
    }

private:
    // One Invoke with the arguments in declaration order; result may be null. Throws on failure.
    void Invoke(DISPID id, WORD flags, std::span<ComVariant> args, VARIANT* result) const;
    [[noreturn]] static void Fail(HRESULT hr);

    template <typename A>
    static void WriteArg(const A& value, ComVariant& slot) {
        using T = std::decay_t<A>;
        HRESULT hr;
        if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>)
            hr = DispatchArg<const char*>::Write(value, *slot.Receive());
        else if constexpr (std::is_same_v<T, std::string_view>)
            hr = DispatchArg<std::string>::Write(std::string(value), *slot.Receive());
        else
            hr = DispatchArg<T>::Write(value, *slot.Receive());
        if (FAILED(hr)) Fail(hr);
    }

    template <typename... A>
    static std::array<ComVariant, sizeof...(A)> MakeArgs(const A&... args) {
        std::array<ComVariant, sizeof...(A)> frame;
        std::size_t i = 0;
        (WriteArg(args, frame[i++]), ...);
        return frame;
    }

    template <typename R, std::size_t N>
    R Call(DISPID id, WORD flags, std::array<ComVariant, N>& args) const {
        if constexpr (std::is_void_v<R>) {
            Invoke(id, flags, args, nullptr);
        } else {
            ComVariant result;
            Invoke(id, flags, args, result.Receive());
            R value{};
            const HRESULT hr = DispatchArg<R>::Read(result.get(), value);
            if (FAILED(hr)) Fail(hr);
            return value;
        }
    }

    ComPtr<IDispatch> dispatch_;
};

}  // namespace qy
