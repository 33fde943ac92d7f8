#pragma once
// How the host shows and takes values: one element of a VARTYPE to text and back, type names, access
// words and result times.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace qy::host {

// "VT_I2" and so on; "VT_<number>" for a type the host does not name.
std::string TypeName(VARTYPE type);
// The type a name such as "VT_I2" stands for (any letter case); nullopt for a name the host does not know.
std::optional<VARTYPE> ParseTypeName(std::string_view name);
// Bytes per element of the fixed-size types; 0 for any other (the host does not read those).
DWORD ElementBytes(VARTYPE type);
// One element as text; "?" when data is shorter than the element or the type has no fixed size.
std::string FormatValue(const std::vector<BYTE>& data, VARTYPE type);
// One element from text, in the type's bytes; nullopt when the text is not a number of that type or does
// not fit it. VT_BOOL takes 0, 1, true or false.
std::optional<std::vector<BYTE>> ParseValue(std::string_view text, VARTYPE type);
// count elements, each as FormatValue shows it, separated by ","; "?" for an element the data does not hold.
std::string FormatValues(const std::vector<BYTE>& data, VARTYPE type, DWORD count);
// count elements from a comma-separated list, each as ParseValue takes it, in the type's bytes one after
// the other; nullopt (with why) when an element is not a value of the type or the list is not count long.
std::optional<std::vector<BYTE>> ParseValues(std::string_view text, VARTYPE type, DWORD count, std::string& why);
// An OLE date as "YYYY-MM-DD hh:mm:ss.mmm" (UTC); "?" when it is out of range.
std::string FormatTime(double oleDate);
// 0 "read", anything else "read/write".
std::string AccessText(short access);

}  // namespace qy::host
