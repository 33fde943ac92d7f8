/*
 * Declares the binary contract between an OPC client and server. A client obtains a group from
 * IOPCServer, fills it through IOPCItemMgt, then reads and writes its items through IOPCSyncIO or
 * IOPCAsyncIO. Server handles link these steps: AddItems returns them and later calls name items
 * by them, while client handles are the client's own tags, returned with the data. Calls on
 * several items report one HRESULT per item beside the overall one.
 */
#pragma once
// The OPC Data Access 1.0 custom interfaces, their structures, enumerations and status codes, with the
// published interface ids. Every [out] array and string handed to a caller is task memory (CoTaskMemAlloc)
// that the caller frees; [in] strings may be null.
#include "platform/com/opc_ole_interfaces.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

using OPCHANDLE = DWORD;

// The DWORD base fixes the size at four bytes, which keeps parameters and structure fields at the
// width the binary interface expects.
enum OPCDATASOURCE : DWORD { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
enum OPCBROWSETYPE : DWORD { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };
enum OPCNAMESPACETYPE : DWORD { OPC_NS_HIERARCHIAL = 1, OPC_NS_FLAT = 2 };
enum OPCBROWSEDIRECTION : DWORD { OPC_BROWSE_UP = 1, OPC_BROWSE_DOWN = 2, OPC_BROWSE_TO = 3 };
enum OPCEUTYPE : DWORD { OPC_NOENUM = 0, OPC_ANALOG = 1, OPC_ENUMERATED = 2 };
enum OPCSERVERSTATE : DWORD {
    OPC_STATUS_RUNNING = 1,
    OPC_STATUS_FAILED = 2,
    OPC_STATUS_NOCONFIG = 3,
    OPC_STATUS_SUSPENDED = 4,
    OPC_STATUS_TEST = 5,
};
enum OPCENUMSCOPE : DWORD {
    OPC_ENUM_PRIVATE_CONNECTIONS = 1,
    OPC_ENUM_PUBLIC_CONNECTIONS = 2,
    OPC_ENUM_ALL_CONNECTIONS = 3,
    OPC_ENUM_PRIVATE = 4,
    OPC_ENUM_PUBLIC = 5,
    OPC_ENUM_ALL = 6,
};

// Access rights are bits that combine: an item that is both readable and writeable carries 3.
constexpr DWORD OPC_READABLE = 1;
constexpr DWORD OPC_WRITEABLE = 2;

// The top two bits of the low byte hold the main quality, so mask with 0xC0 before comparing: 0x1C
// & 0xC0 is 0, which makes out of service a kind of bad that a plain equality test would miss.
constexpr WORD OPC_QUALITY_BAD = 0x00;
constexpr WORD OPC_QUALITY_OUT_OF_SERVICE = 0x1C;
constexpr WORD OPC_QUALITY_GOOD = 0xC0;

// The cast turns the unsigned literal into a negative HRESULT, which is what FAILED tests for.
constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001u);
constexpr HRESULT OPC_E_BADTYPE = static_cast<HRESULT>(0xC0040004u);
constexpr HRESULT OPC_E_PUBLIC = static_cast<HRESULT>(0xC0040005u);
constexpr HRESULT OPC_E_BADRIGHTS = static_cast<HRESULT>(0xC0040006u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007u);
constexpr HRESULT OPC_E_INVALIDITEMID = static_cast<HRESULT>(0xC0040008u);
constexpr HRESULT OPC_E_INVALIDFILTER = static_cast<HRESULT>(0xC0040009u);
constexpr HRESULT OPC_E_UNKNOWNPATH = static_cast<HRESULT>(0xC004000Au);
constexpr HRESULT OPC_E_RANGE = static_cast<HRESULT>(0xC004000Bu);
constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000Cu);
// The OPC_S_ codes have the top bit clear, so SUCCEEDED accepts them; a caller that cares must
// compare for the exact code.
constexpr HRESULT OPC_S_UNSUPPORTEDRATE = static_cast<HRESULT>(0x0004000Du);
constexpr HRESULT OPC_S_CLAMP = static_cast<HRESULT>(0x0004000Eu);
constexpr HRESULT OPC_S_INUSE = static_cast<HRESULT>(0x0004000Fu);
constexpr HRESULT OPC_E_INVALIDCONFIGFILE = static_cast<HRESULT>(0xC0040010u);
constexpr HRESULT OPC_E_NOTFOUND = static_cast<HRESULT>(0xC0040011u);

// Free szVendorInfo before the structure, because the only pointer to the string goes with it.
struct OPCSERVERSTATUS {
    FILETIME ftStartTime;
    FILETIME ftCurrentTime;
    FILETIME ftLastUpdateTime;
    OPCSERVERSTATE dwServerState;
    DWORD dwGroupCount;
    DWORD dwBandWidth;
    WORD wMajorVersion;
    WORD wMinorVersion;
    WORD wBuildNumber;
    WORD wReserved;
    LPWSTR szVendorInfo;  // task memory of its own
};

struct OPCITEMDEF {
    LPWSTR szAccessPath;
    LPWSTR szItemID;
    BOOL bActive;
    OPCHANDLE hClient;
    DWORD dwBlobSize;
    BYTE* pBlob;
    // VT_EMPTY asks for the item's canonical type, with no conversion.
    VARTYPE vtRequestedDataType;
    WORD wReserved;
};

// An entry is meaningful only where the matching ppErrors entry succeeded. Free its pBlob before
// the array.
struct OPCITEMRESULT {
    OPCHANDLE hServer;
    VARTYPE vtCanonicalDataType;
    WORD wReserved;
    DWORD dwAccessRights;
    DWORD dwBlobSize;
    BYTE* pBlob;
};

// Each element owns its two strings, its blob and whatever vEUInfo holds; release those before
// freeing the array.
struct OPCITEMATTRIBUTES {
    LPWSTR szAccessPath;
    LPWSTR szItemID;
    BOOL bActive;
    OPCHANDLE hClient;
    OPCHANDLE hServer;
    DWORD dwAccessRights;
    DWORD dwBlobSize;
    BYTE* pBlob;
    VARTYPE vtRequestedDataType;
    VARTYPE vtCanonicalDataType;
    OPCEUTYPE dwEUType;
    VARIANT vEUInfo;
};

// hClient, not the position in a group, tells the client which item this is. Call VariantClear on
// vDataValue before freeing the array, or a BSTR or SAFEARRAY inside it leaks.
struct OPCITEMSTATE {
    OPCHANDLE hClient;
    FILETIME ftTimeStamp;
    WORD wQuality;
    WORD wReserved;
    VARIANT vDataValue;
};

// The ids in this block differ only in Data1, running from 0x39C13A4D to 0x39C13A55, so one wrong
// digit can silently name a neighbouring interface.
inline constexpr IID IID_IOPCServer{0x39C13A4D, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCServerPublicGroups{0x39C13A4E, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCBrowseServerAddressSpace{
    0x39C13A4F, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCGroupStateMgt{0x39C13A50, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCPublicGroupStateMgt{
    0x39C13A51, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCSyncIO{0x39C13A52, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCAsyncIO{0x39C13A53, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IOPCItemMgt{0x39C13A54, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
inline constexpr IID IID_IEnumOPCItemAttributes{
    0x39C13A55, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};

// Declaration order sets the vtable slots after IUnknown's three methods. Adding, removing or
// reordering methods here, or in the interfaces below, breaks binary callers.
struct IOPCServer : IUnknown {
    // ppUnk is typed IUnknown** but receives the interface that riid names, with a reference the
    // caller must release. The server may choose another update rate, so the caller reads the real
    // one from pRevisedUpdateRate.
    virtual HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                             LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                             DWORD* pRevisedUpdateRate, REFIID riid, IUnknown** ppUnk) = 0;
    virtual HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) = 0;
    virtual HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) = 0;
    virtual HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) = 0;
    virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
    virtual HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, IUnknown** ppUnk) = 0;

protected:
    // Protected and non-virtual: nobody can delete through an interface pointer, so lifetime stays
    // with Release, and no destructor entry disturbs the vtable.
    ~IOPCServer() = default;
};

// Browsing is stateful: ChangeBrowsePosition moves a current position, and branch and leaf
// listings are taken from there.
struct IOPCBrowseServerAddressSpace : IUnknown {
    virtual HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) = 0;
    virtual HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) = 0;
    virtual HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                                     VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter,
                                     IEnumString** ppIEnumString) = 0;
    // Turns a name found by browsing into the full item id that OPCITEMDEF::szItemID needs. Call
    // it before moving the position, since a leaf name is resolved against it.
    virtual HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) = 0;
    virtual HRESULT BrowseAccessPaths(LPCWSTR szItemID, IEnumString** ppIEnumString) = 0;

protected:
    ~IOPCBrowseServerAddressSpace() = default;
};

struct IOPCGroupStateMgt : IUnknown {
    virtual HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                             FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                             OPCHANDLE* phServerGroup) = 0;
    // Inputs are passed by pointer so that null can mean "leave this setting alone";
    // pRevisedUpdateRate is the one output.
    virtual HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive, LONG* pTimeBias,
                             FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) = 0;
    virtual HRESULT SetName(LPCWSTR szName) = 0;
    virtual HRESULT CloneGroup(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) = 0;

protected:
    ~IOPCGroupStateMgt() = default;
};

struct IOPCSyncIO : IUnknown {
    // Both output arrays run parallel to phServer. S_FALSE means at least one item failed, so
    // check each ppErrors entry before using its value.
    virtual HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                         HRESULT** ppErrors) = 0;
    virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) = 0;

protected:
    ~IOPCSyncIO() = default;
};

// Calls only start the work; the results arrive later through the advise connection that
// dwConnection names. The transaction id matches a result to its request and is what Cancel takes.
struct IOPCAsyncIO : IUnknown {
    virtual HRESULT Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                         DWORD* pTransactionID, HRESULT** ppErrors) = 0;
    virtual HRESULT Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                          DWORD* pTransactionID, HRESULT** ppErrors) = 0;
    virtual HRESULT Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) = 0;
    virtual HRESULT Cancel(DWORD dwTransactionID) = 0;

protected:
    ~IOPCAsyncIO() = default;
};

struct IEnumOPCItemAttributes;

struct IOPCItemMgt : IUnknown {
    virtual HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                             HRESULT** ppErrors) = 0;
    // Makes the same checks as AddItems but leaves the group unchanged.
    virtual HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                                  OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) = 0;
    virtual HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) = 0;
    virtual HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) = 0;
    // The two handle arrays are parallel: phClient[i] becomes the tag of item phServer[i].
    virtual HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient,
                                     HRESULT** ppErrors) = 0;
    virtual HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                                 HRESULT** ppErrors) = 0;
    virtual HRESULT CreateEnumerator(REFIID riid, IUnknown** ppUnk) = 0;

protected:
    ~IOPCItemMgt() = default;
};

struct IEnumOPCItemAttributes : IUnknown {
    // May return fewer than celt elements, with S_FALSE; pceltFetched then says how many entries
    // to read and release.
    virtual HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) = 0;

protected:
    ~IEnumOPCItemAttributes() = default;
};
