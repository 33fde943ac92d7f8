#pragma once
// The installer's programming interface as the custom actions of a setup package see it: installer handles
// for a running installation, its database, views and records; properties; feature and component states; the
// log; the installed products and the clients of a component.
//
// Contract shared by every call:
// - Handles are small numbers, never 0, one table per process (every call is thread-safe). A handle stays
//   valid until MsiCloseHandle or MsiCloseAllHandles; a closed or unknown handle gives ERROR_INVALID_HANDLE.
// - Text out (buffer, size): size is in characters and holds the buffer's size on entry. When the text and its
//   terminator fit, the text is copied and size becomes its length. When they do not fit, as much as fits is
//   copied with a terminator, size becomes the full length and the answer is ERROR_MORE_DATA, so a caller asks
//   again with size + 1. A null buffer only asks for the length (ERROR_SUCCESS, or ERROR_MORE_DATA when size
//   is non-zero, as the published interface does).
// - Narrow strings are UTF-8.
// - In deferred mode (MsiGetMode MSIRUNMODE_SCHEDULED) only the properties CustomActionData, ProductCode and
//   UserSID read; every other property reads as an empty text and the database is not available.
#include <cstdint>

#include "platform/win32/types.h"

using MSIHANDLE = DWORD;
using INSTALLSTATE = int;

constexpr INSTALLSTATE INSTALLSTATE_UNKNOWN = -1;
constexpr INSTALLSTATE INSTALLSTATE_ADVERTISED = 1;
constexpr INSTALLSTATE INSTALLSTATE_ABSENT = 2;
constexpr INSTALLSTATE INSTALLSTATE_LOCAL = 3;
constexpr INSTALLSTATE INSTALLSTATE_SOURCE = 4;

constexpr UINT ERROR_INSTALL_FAILURE = 1603;
constexpr UINT ERROR_UNKNOWN_PRODUCT = 1605;
constexpr UINT ERROR_UNKNOWN_FEATURE = 1606;
constexpr UINT ERROR_UNKNOWN_COMPONENT = 1607;
constexpr UINT ERROR_UNKNOWN_PROPERTY = 1608;
constexpr UINT ERROR_INVALID_HANDLE_STATE = 1609;
constexpr UINT ERROR_BAD_QUERY_SYNTAX = 1615;
constexpr UINT ERROR_FUNCTION_FAILED = 1627;
constexpr UINT ERROR_DIRECTORY = 267;

// MsiViewModify modes this installer carries out; any other mode gives ERROR_INVALID_PARAMETER (87).
constexpr int MSIMODIFY_DELETE = 6;
constexpr int MSIMODIFY_INSERT_TEMPORARY = 7;

constexpr int MSIRUNMODE_MAINTENANCE = 1;
constexpr int MSIRUNMODE_SCHEDULED = 16;
constexpr int MSIRUNMODE_ROLLBACK = 17;
constexpr int MSIRUNMODE_COMMIT = 18;

constexpr UINT INSTALLMESSAGE_INFO = 0x04000000;
constexpr int MSI_NULL_INTEGER = static_cast<int>(0x80000000u);

extern "C" {

UINT MsiCloseHandle(MSIHANDLE handle);
UINT MsiCloseAllHandles();

// Properties are case-sensitive names. Setting an empty text removes the property.
UINT MsiGetProperty(MSIHANDLE install, LPCSTR name, LPSTR value, DWORD* size);
UINT MsiSetProperty(MSIHANDLE install, LPCSTR name, LPCSTR value);
BOOL MsiGetMode(MSIHANDLE install, int runMode);

// A new handle on the running installation's database (0 in deferred mode).
MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install);

// Views: SELECT [DISTINCT] columns or * FROM up to four tables [WHERE conditions joined by AND], a condition
// being  column = 'text' | column = number | column = ? | column = column | column IS [NOT] NULL. Names may be
// table-qualified and back-quoted. Anything else, an unknown table or column, or an ambiguous column gives
// ERROR_BAD_QUERY_SYNTAX. Values reach the database only as bound parameters.
UINT MsiDatabaseOpenView(MSIHANDLE database, LPCSTR query, MSIHANDLE* view);
// params supplies the ? values in order (0 when there are none).
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE params);
// ERROR_NO_MORE_ITEMS after the last row.
UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
// INSERT_TEMPORARY: the record's fields are the view's columns in order (one table views only); the row lives
// as long as this installation's database. A row whose key exists gives ERROR_FUNCTION_FAILED.
// DELETE: the record must be one this view fetched.
UINT MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record);
UINT MsiViewClose(MSIHANDLE view);

// Records: fields 0 (the format template) to count. A null field reads as an empty text or
// MSI_NULL_INTEGER; an empty text stored is a null field.
MSIHANDLE MsiCreateRecord(UINT fields);
UINT MsiRecordGetFieldCount(MSIHANDLE record);
UINT MsiRecordSetString(MSIHANDLE record, UINT field, LPCSTR value);
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value);
UINT MsiRecordGetString(MSIHANDLE record, UINT field, LPSTR value, DWORD* size);
int MsiRecordGetInteger(MSIHANDLE record, UINT field);
BOOL MsiRecordIsNull(MSIHANDLE record, UINT field);
UINT MsiRecordClearData(MSIHANDLE record);
// Field 0 with [n] replaced by field n and [Name] by the property Name; without a template "1: a 2: b ...".
UINT MsiFormatRecord(MSIHANDLE install, MSIHANDLE record, LPSTR result, DWORD* size);
// INSTALLMESSAGE_INFO writes the formatted record to the installation's log; returns 1 (IDOK) or 0.
int MsiProcessMessage(MSIHANDLE install, UINT messageType, MSIHANDLE record);

// States: installed is what the machine has, action what this installation does (INSTALLSTATE_UNKNOWN for no
// change). Setting a state requests it as the action.
UINT MsiGetFeatureState(MSIHANDLE install, LPCSTR feature, INSTALLSTATE* installed, INSTALLSTATE* action);
UINT MsiSetFeatureState(MSIHANDLE install, LPCSTR feature, INSTALLSTATE state);
UINT MsiGetComponentState(MSIHANDLE install, LPCSTR component, INSTALLSTATE* installed, INSTALLSTATE* action);
UINT MsiSetComponentState(MSIHANDLE install, LPCSTR component, INSTALLSTATE state);
// The folder of a Directory row (or a property of that name) as a Windows path with a trailing backslash.
UINT MsiGetTargetPath(MSIHANDLE install, LPCSTR folder, LPSTR path, DWORD* size);

// Machine-wide: attribute "InstalledProductName" (also "ProductName") of an installed product; a product
// that is not installed gives ERROR_UNKNOWN_PRODUCT.
UINT MsiGetProductInfo(LPCSTR product, LPCSTR attribute, LPSTR value, DWORD* size);
// The products that use a component (by its ComponentId), by index from 0; ERROR_NO_MORE_ITEMS after the
// last. product must hold 39 characters.
UINT MsiEnumClients(LPCSTR componentId, DWORD index, LPSTR product);

}  // extern "C"
