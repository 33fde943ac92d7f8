#pragma once
// The check of an item address by the item-syntax library of the device's protocol and syntax.
//
// The libraries are process-wide: each is loaded on its first check, by its plain name, else from the Applicom
// folder (ReadApplicomPath), and kept with one reference until ReleaseItemSyntaxLibraries (the server's stop
// hook). Checks come from several host threads at once (ValidateIOPoint, CreateIOPoint) and an outside
// library need not be reentrant, so they run one at a time.
#include <string_view>

#include "platform/win32/types.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"

namespace qy::applicom {

// Fills out from the initial descriptor through the library's VerifyItem(text, descriptor, 1): 0, the
// verdict's code (32946 to 32955), or 32800 for a null text, a library that cannot be loaded or lacks
// VerifyItem, or a verdict outside the table. A non-zero syntax of a protocol that offers no syntaxes (and is
// neither 0 nor 12) gives 32955: no library knows such an address. out is written only on 0.
DWORD VerifyItemAddress(const char* text, ItemDescriptor& out, int protocol, int syntax);

// An item as a point takes it: the address checked (VerifyItemAddress; a local point always by the standard
// syntax, protocol and syntax 0), then the descriptor read (ReadItemDescriptor), then a point's element count
// held to the descriptor's: 32824 when it is below. out is written only on 0.
DWORD CheckApplicomItem(const char* text, ItemMode mode, int protocol, int syntax, DWORD elementCount,
                        ItemFields& out);

// Frees every library the checks loaded.
void ReleaseItemSyntaxLibraries();

}  // namespace qy::applicom
