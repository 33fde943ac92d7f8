#pragma once
// Late-bound automation: IDispatch with its call frame (DISPPARAMS, EXCEPINFO), an owning VARIANT, and the
// conversions between C++ values and VARIANT arguments that both sides of a dispatch call use.
//
// DISPPARAMS.rgvarg holds the arguments in REVERSE order: rgvarg[0] is the last argument. For a property
// put the value put is rgvarg[0], named by DISPID_PROPERTYPUT, and any parameters follow it reversed.
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

struct ITypeInfo;  // type information is not offered: GetTypeInfoCount answers 0

inline constexpr IID IID_NULL = GUID_NULL;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct DISPPARAMS {
    VARIANTARG* rgvarg;           // cArgs arguments, last argument first
    DISPID* rgdispidNamedArgs;    // cNamedArgs ids naming rgvarg[0 .. cNamedArgs-1]
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;  // an error code of the server's own, or 0 when scode is set
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID lcid, DISPID* dispIds) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

namespace qy {

// Frees the strings of an EXCEPINFO (running a deferred fill-in first is the reader's business) and zeroes it.
void ClearExcepInfo(EXCEPINFO& info);

// Owns one VARIANT: initialised empty, cleared when destroyed. Copies are deep (VariantCopy).
class ComVariant {
public:
    ComVariant() { VariantInit(&v_); }
    // Deep copy of a VARIANT the caller keeps; an uncopyable source leaves this empty.
    explicit ComVariant(const VARIANT& source);
    ComVariant(const ComVariant& other) : ComVariant(other.v_) {}
    ComVariant(ComVariant&& other) noexcept;
    ComVariant& operator=(ComVariant other) noexcept;
    ~ComVariant() { VariantClear(&v_); }

    VARIANT& get() { return v_; }
    const VARIANT& get() const { return v_; }
    VARTYPE vt() const { return v_.vt; }
    // Clears and hands out the VARIANT for a call that fills it.
    VARIANT* Receive();
    // Hands the value out to the caller, who clears it; this becomes empty.
    VARIANT Detach();

private:
    VARIANT v_;
};

// Conversions between a C++ value and a VARIANT argument or result:
//   bool <-> VT_BOOL, SHORT <-> VT_I2, LONG <-> VT_I4, double <-> VT_R8, std::string (UTF-8) <-> VT_BSTR,
//   ComVariant <-> any VARIANT, ComPtr<IDispatch> <-> VT_DISPATCH (EMPTY and NULL read as a null pointer).
// Read coerces as VariantChangeType does and answers its failure (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW).
// Write fills an EMPTY VARIANT with a value it owns (an interface is AddRef'd); E_OUTOFMEMORY on failure.
template <typename T>
struct DispatchArg;

template <>
struct DispatchArg<bool> {
    static HRESULT Read(const VARIANT& in, bool& out);
    static HRESULT Write(bool value, VARIANT& out);
};
template <>
struct DispatchArg<SHORT> {
    static HRESULT Read(const VARIANT& in, SHORT& out);
    static HRESULT Write(SHORT value, VARIANT& out);
};
template <>
struct DispatchArg<LONG> {
    static HRESULT Read(const VARIANT& in, LONG& out);
    static HRESULT Write(LONG value, VARIANT& out);
};
template <>
struct DispatchArg<double> {
    static HRESULT Read(const VARIANT& in, double& out);
    static HRESULT Write(double value, VARIANT& out);
};
template <>
struct DispatchArg<std::string> {
    static HRESULT Read(const VARIANT& in, std::string& out);
    static HRESULT Write(const std::string& value, VARIANT& out);
};
template <>
struct DispatchArg<const char*> {  // arguments written from string literals
    static HRESULT Write(const char* value, VARIANT& out);
};
template <>
struct DispatchArg<ComVariant> {
    static HRESULT Read(const VARIANT& in, ComVariant& out);
    static HRESULT Write(const ComVariant& value, VARIANT& out);
};
template <>
struct DispatchArg<VARIANT> {  // arguments given as a plain VARIANT the caller keeps
    static HRESULT Write(const VARIANT& value, VARIANT& out);
};
template <>
struct DispatchArg<ComPtr<IDispatch>> {
    static HRESULT Read(const VARIANT& in, ComPtr<IDispatch>& out);
    static HRESULT Write(const ComPtr<IDispatch>& value, VARIANT& out);
};

}  // namespace qy
