#pragma once
// The wildcard filter of browsing: the whole name must match the whole filter, case counting.
//   *  any run of characters, also none      ?  any one character     #  one decimal digit
//   [list] one character the list holds (single characters and low-high ranges); [!list] one it does not
// A list without its closing bracket matches nothing. Matching works on whole characters, so "?" stands
// for one character whatever its encoded length.
#include <string_view>

namespace qy::opc {

bool MatchBrowseFilter(std::u16string_view name, std::u16string_view filter);

}  // namespace qy::opc
