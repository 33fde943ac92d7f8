#pragma once
// Comparisons of whole names where the installer's texts are lists or paths: a feature "Core" is not in the
// list "CoreExtras", and one product code is not found inside a longer text.
#include <string>
#include <string_view>

namespace zanfell {

// The list (names separated by commas, semicolons or blanks) holds name exactly; "ALL" holds every name.
bool ListHoldsName(std::string_view list, std::string_view name);
// The ";"-separated list of folders holds path as one whole entry: without regard to case (folder names on
// the target system) and to one trailing backslash on either side. "C:\Bin" is not in "C:\Binaries".
bool PathListHoldsPath(std::string_view list, std::string_view path);
// A name the installer takes as a feature: a letter or underscore, then letters, digits, underscores and
// periods, at most 38 characters. Nothing in it can end a list or start a property setting.
bool IsPlainFeatureName(std::string_view name);
// Equal without regard to ASCII case (product codes and component ids are GUID texts).
bool SameText(std::string_view a, std::string_view b);
// The position of the first occurrence of program (without regard to case) that stands as a whole file name:
// at the start or after a backslash, slash, blank or quote, and followed by the end, a blank or a quote.
std::string_view::size_type FindProgramName(std::string_view commandLine, std::string_view program);

}  // namespace zanfell
