#pragma once
// The failures of the configuration database, as SCODEs that travel to callers inside dispatch exceptions.
// 0x8004025D is the one code callers test for (a duplicate name on create or rename); the others are this
// store's own and callers only report them.
#include <stdexcept>
#include <string>

#include "platform/win32/types.h"

namespace qy::moxl {

inline constexpr SCODE kNoDatabase = static_cast<SCODE>(0x80040258u);       // no database open in the process
inline constexpr SCODE kDatabaseFailure = static_cast<SCODE>(0x80040259u);  // the SQL engine failed
inline constexpr SCODE kStatementRefused = static_cast<SCODE>(0x8004025Au); // not exactly one read-only query
inline constexpr SCODE kRowNotFound = static_cast<SCODE>(0x8004025Bu);      // no row with these keys
inline constexpr SCODE kNoRowSelected = static_cast<SCODE>(0x8004025Cu);    // get/put before a Select
inline constexpr SCODE kDuplicateRow = static_cast<SCODE>(0x8004025Du);     // create or rename onto existing keys
inline constexpr SCODE kNoTransaction = static_cast<SCODE>(0x8004025Eu);    // commit or rollback with none open
inline constexpr SCODE kCannotOpen = static_cast<SCODE>(0x8004025Fu);       // file missing or not a database
inline constexpr SCODE kOtherDatabaseOpen = static_cast<SCODE>(0x80040260u); // another file is open here
inline constexpr SCODE kEmptyName = static_cast<SCODE>(0x80040261u);         // a key written empty

// Recordset failures carry the DAO error numbers in the 0x800A0000 range, so that a caller taking the low
// word gets the number a DAO caller expects.
inline constexpr SCODE kNoCurrentRecord = static_cast<SCODE>(0x800A0BCDu);  // 3021
inline constexpr SCODE kItemNotFound = static_cast<SCODE>(0x800A0CC1u);     // 3265
inline constexpr SCODE kRecordsetClosed = static_cast<SCODE>(0x800A0D5Cu);  // 3420: object no longer set

// Thrown by every layer of the store; the automation objects turn it into a dispatch exception.
class MoxlError : public std::runtime_error {
public:
    MoxlError(SCODE code, const std::string& message) : std::runtime_error(message), code_(code) {}
    SCODE code() const { return code_; }

private:
    SCODE code_;
};

}  // namespace qy::moxl
