/*
 * Declares the contract between a data source and its clients, without any logic of its own. A
 * client describes the form it wants in a FORMATETC, hands it to IDataObject and receives the data
 * in a STGMEDIUM. To follow changes it registers an IAdviseSink through DAdvise and keeps the
 * returned connection number for DUnadvise. The virtual methods stand in COM's order, which fixes
 * their vtable slots, so reordering or inserting one breaks callers built against the old layout.
 */
#pragma once
// The COM interfaces that the OPC DA 1.0 interfaces build on: string and object enumerators, and the
// data-transfer interfaces (IDataObject, IAdviseSink) with FORMATETC and STGMEDIUM, with the published
// interface ids. Enumerators hand out task-memory strings (IEnumString) and references (IEnumUnknown)
// that the caller frees or releases.
#include "platform/com/opc_clipboard_formats.h"
#include "platform/com/opc_hglobal.h"
#include "platform/com/unknown.h"

// The ids here differ only in their first field; the remaining bytes are the tail common to COM's
// own interfaces.
inline constexpr IID IID_IEnumUnknown{0x00000100, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumString{0x00000101, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumFORMATETC{0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumSTATDATA{0x00000105, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IAdviseSink{0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Next hands out up to celt elements; pceltFetched may be null only when celt is 1. S_FALSE when fewer
// than celt were handed out.
struct IEnumUnknown : IUnknown {
    virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;

protected:
    // Protected and non-virtual: nobody can delete through the interface pointer, so lifetime runs
    // through Release, and no destructor slot is added to the vtable.
    ~IEnumUnknown() = default;
};

struct IEnumString : IUnknown {
    virtual HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString** ppenum) = 0;

protected:
    ~IEnumString() = default;
};

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

// Single bits, so a request can combine them: TYMED_HGLOBAL | TYMED_ISTREAM is 5 and accepts
// either medium.
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;

constexpr DWORD ADVF_NODATA = 1;
constexpr DWORD ADVF_PRIMEFIRST = 2;
constexpr DWORD ADVF_ONLYONCE = 4;

// Values for EnumFormatEtc's dwDirection: formats that GetData can deliver, or those that SetData
// accepts.
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// The cast is needed because the literal exceeds a signed 32-bit range. The set top bit makes the
// HRESULT negative, which is what FAILED tests.
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_DVTARGETDEVICE = static_cast<HRESULT>(0x80040065u);
constexpr HRESULT DV_E_STGMEDIUM = static_cast<HRESULT>(0x80040066u);
constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);

// A target device description; this system only ever passes null.
struct DVTARGETDEVICE;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    // By COM convention -1 means the whole of the data.
    LONG lindex;
    DWORD tymed;
};

struct IStream;
struct IStorage;
struct IMoniker;

// Here tymed names one medium, not a set, and tells which union member is valid; reading another
// member misinterprets the handle or pointer.
struct STGMEDIUM {
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    // When null, the receiver frees the medium itself; otherwise it calls Release on this object,
    // which leaves the provider in charge of the storage.
    IUnknown* pUnkForRelease;
};

struct IAdviseSink : IUnknown {
    // The medium still belongs to the caller, so a sink copies what it needs before returning and
    // does not free it. The void result gives a sink no way to report failure.
    virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
    virtual void OnRename(IMoniker* pmk) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};

struct STATDATA {
    FORMATETC formatetc;
    DWORD advf;
    // An enumerator hands this out with a reference that the receiver releases.
    IAdviseSink* pAdvSink;
    DWORD dwConnection;
};

struct IEnumFORMATETC : IUnknown {
    virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IEnumSTATDATA : IUnknown {
    virtual HRESULT Next(ULONG celt, STATDATA* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATDATA** ppenum) = 0;

protected:
    ~IEnumSTATDATA() = default;
};

struct IDataObject : IUnknown {
    // The source supplies the medium and the caller releases it afterwards, whereas GetDataHere
    // fills a medium that the caller has already allocated.
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    // With fRelease TRUE, a successful call passes ownership of the medium to the object; with
    // FALSE it stays with the caller.
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};
