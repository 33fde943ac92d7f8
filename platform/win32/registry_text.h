#pragma once
// The registry file's text: REGEDIT4 form, UTF-8, so that a person can read and edit it.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Example]
//   @="default value"
//   "Path"="C:\\dir\\\"quoted\""
//   "Count"=dword:0000002a
//   "Blob"=hex:01,00,ff
//   "List"=hex(7):61,00,00,00
//
// A REG_SZ is written as a quoted string only when that text reads back to the same bytes (UTF-8 text,
// one terminating NUL, no other NUL or line break); any other REG_SZ is written as hex(1) so no byte is
// lost. A REG_DWORD of exactly four bytes is written as dword:, REG_BINARY as hex:, everything else as
// hex(N) with N the type in hexadecimal. Every key has its own section, subkeys sorted by name, values in
// the order they were first set.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/registry_tree.h"

namespace qy::reg {

std::string FormatRegedit4(const Tree& tree);

// Fills tree (which the caller passes empty). Text that is empty or blank is an empty registry; text that
// does not begin with the "REGEDIT4" line is refused (false, tree left empty). Within a valid file a
// line that cannot be read (a value, the lines of a section whose path cannot be read, a ";" comment) is
// kept verbatim in the tree (Key::kept, Tree::kept), which FormatRegedit4 writes back: within its key's
// section, or before the first section; unread (optional) gets the number (from 1) of each line that could
// not be read. Also read: CR LF line ends, hex data continued over lines with a trailing backslash.
bool ParseRegedit4(std::string_view text, Tree& tree, std::vector<std::size_t>* unread = nullptr);

}  // namespace qy::reg
