#pragma once
// A base for server-side automation objects: the derived class lists its members (method, property get,
// property put) by DISPID with ordinary C++ callables, and the base answers IDispatch for them.
//
//   class Widget : public qy::DispatchObject<> {
//   public:
//       Widget() : DispatchObject("QYTest.Widget") {
//           AddPropertyGet(1, "Label", [this] { return label_; });
//           AddPropertyPut(1, "Label", [this](std::string value) { label_ = std::move(value); });
//           AddPropertyPut(2, "Select", [this](bool create, std::string key) { ... });  // value put last
//           AddMethod(3, "Delete", [this](std::string key) { ... throw qy::DispatchError{scode, "text"}; });
//       }
//   };
//
// Parameters and results are the types of DispatchArg (dispatch.h): bool, SHORT, LONG, double, std::string,
// ComVariant, ComPtr<IDispatch>. A property put takes its parameters first and the value put last, which is
// how a caller writes it, whatever order DISPPARAMS carries it in.
//
// Invoke answers: DISP_E_MEMBERNOTFOUND for an unknown DISPID or a kind the member lacks,
// DISP_E_BADPARAMCOUNT for a wrong argument count, the coercion's failure (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW) with *argErr = the rgvarg index of the argument, DISP_E_NONAMEDARGS for named arguments
// other than DISPID_PROPERTYPUT on a put, and DISP_E_EXCEPTION with EXCEPINFO {scode, description = text,
// source} when a member throws DispatchError (any other std::exception gives scode E_FAIL and its text).
//
// Threads: the member table is built by the constructor and only read afterwards, so any number of threads
// may call Invoke at once; the members guard the object's own state.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/dispatch.h"

namespace qy {

// Thrown by a member to fail the call with a dispatch exception carrying the SCODE and the text.
struct DispatchError {
    SCODE scode;
    std::string text;
};

// One call as a member's invoker sees it.
struct MemberCall {
    std::span<const VARIANT* const> args;  // natural order: the first declared parameter first
    VARIANT* result = nullptr;             // an EMPTY VARIANT to fill, or null when no result is wanted
    bool argFailed = false;                // set with failedArg when an argument did not convert
    UINT failedArg = 0;                    // natural index
};
using MemberInvoker = std::function<HRESULT(MemberCall&)>;

enum class MemberKind { Method, PropertyGet, PropertyPut };

// The member table of one object and the IDispatch logic over it (no templates: see DispatchObject).
class DispatchMembers {
public:
    // Throws std::logic_error when the DISPID already has that kind, or the name clashes with another member.
    void Add(DISPID id, std::string name, MemberKind kind, UINT argCount, MemberInvoker invoker);

    HRESULT Invoke(DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr, const std::string& source) const;
    // Member names compare without regard to ASCII letter case. Parameter names are not known: asking for
    // them gives DISPID_UNKNOWN in their slots and DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, DISPID* ids) const;

private:
    struct Entry {
        UINT argCount;
        MemberInvoker invoke;
    };
    struct Member {
        std::string name;
        std::optional<Entry> method;
        std::optional<Entry> get;
        std::optional<Entry> put;
    };

    static const Entry* Choose(const Member& member, WORD flags);

    std::map<DISPID, Member> members_;
    std::map<std::string, DISPID> byName_;  // lower-case name
};

namespace detail {

template <typename F>
struct CallableSignature : CallableSignature<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct CallableSignature<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};
template <typename C, typename R, typename... A>
struct CallableSignature<R (C::*)(A...)> : CallableSignature<R (C::*)(A...) const> {};

template <typename Args, std::size_t... I>
HRESULT ReadArgs(MemberCall& call, Args& args, std::index_sequence<I...>) {
    HRESULT hr = S_OK;
    [[maybe_unused]] auto readOne = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        hr = DispatchArg<std::tuple_element_t<Index, Args>>::Read(*call.args[Index], std::get<Index>(args));
        if (FAILED(hr)) {
            call.argFailed = true;
            call.failedArg = static_cast<UINT>(Index);
        }
        return SUCCEEDED(hr);
    };
    (void)(readOne(std::integral_constant<std::size_t, I>{}) && ...);  // stops at the first failure
    return hr;
}

template <typename F>
constexpr UINT ArgCount = static_cast<UINT>(std::tuple_size_v<typename CallableSignature<F>::Args>);

template <typename F>
MemberInvoker MakeInvoker(F fn) {
    using Args = typename CallableSignature<F>::Args;
    using Result = typename CallableSignature<F>::Result;
    return [fn = std::move(fn)](MemberCall& call) mutable -> HRESULT {
        Args args;
        const HRESULT hr = ReadArgs(call, args, std::make_index_sequence<std::tuple_size_v<Args>>{});
        if (FAILED(hr)) return hr;
        if constexpr (std::is_void_v<Result>) {
            std::apply(fn, std::move(args));
            return S_OK;
        } else {
            const std::decay_t<Result> value = std::apply(fn, std::move(args));
            return call.result ? DispatchArg<std::decay_t<Result>>::Write(value, *call.result) : S_OK;
        }
    };
}

}  // namespace detail

// Interface: IDispatch or an interface derived from it (the one handed out for IUnknown and IDispatch);
// Extra: further interfaces the derived class implements and hands out through QueryExtraInterface.
template <typename Interface = IDispatch, typename... Extra>
class DispatchObject : public ComObject<Interface, Extra...> {
    static_assert(std::is_base_of_v<IDispatch, Interface>, "a dispatch object implements IDispatch");

public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            *object = static_cast<Interface*>(this);
        else
            *object = QueryExtraInterface(riid);
        if (!*object) return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
        if (typeInfo) *typeInfo = nullptr;
        return DISP_E_BADINDEX;
    }

    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID, DISPID* ids) override {
        return members_.GetIDsOfNames(riid, names, nameCount, ids);
    }

    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override {
        return members_.Invoke(member, riid, flags, params, result, excepInfo, argErr, source_);
    }

protected:
    // source: the text a dispatch exception names as its source (the object's ProgID, say).
    explicit DispatchObject(std::string source) : source_(std::move(source)) {}

    template <typename F>
    void AddMethod(DISPID id, std::string name, F fn) {
        members_.Add(id, std::move(name), MemberKind::Method, detail::ArgCount<F>, detail::MakeInvoker(std::move(fn)));
    }

    template <typename F>
    void AddPropertyGet(DISPID id, std::string name, F fn) {
        static_assert(!std::is_void_v<typename detail::CallableSignature<F>::Result>, "a property get returns a value");
        members_.Add(id, std::move(name), MemberKind::PropertyGet, detail::ArgCount<F>,
                     detail::MakeInvoker(std::move(fn)));
    }

    // fn takes the parameters of a parameterised put first and the value put last.
    template <typename F>
    void AddPropertyPut(DISPID id, std::string name, F fn) {
        static_assert(detail::ArgCount<F> >= 1, "a property put takes the value put");
        members_.Add(id, std::move(name), MemberKind::PropertyPut, detail::ArgCount<F>,
                     detail::MakeInvoker(std::move(fn)));
    }

    // Further interfaces of the derived class: return the pointer for riid (not AddRef'd) or null.
    virtual void* QueryExtraInterface(REFIID) { return nullptr; }

private:
    std::string source_;
    DispatchMembers members_;
};

}  // namespace qy
