#pragma once
// The rules that decide whether an item may join a block that one read serves: the largest block by channel
// protocol, equipment kind and standard item type, the address units per element, and the join tests of local
// and image mode. Pure functions of their arguments: thread-safe.
//
// Addresses, lengths and counts are unsigned 32-bit; types are the points' own item types (not normalised)
// but where a parameter says standard type. No join makes a block whose end passes the 32-bit address space.
#include "platform/win32/types.h"

namespace qy::applicom {

// The most elements of the standard type one block of this protocol and equipment kind holds; 0 where the
// table has no entry (no row for the protocol, a kind beyond the row's columns, a type not standard).
// Protocol 18's floats: 23 up to address 19999, 14 above. Protocol 41's row holds column 0 only: its kinds 1
// to 4 have no entry, and their items are never grouped.
WORD BlockLimit(int protocol, int kind, int standardType, DWORD address) noexcept;

// Address units of one element minus one: 0, 1 or 3.
int AddressFactor(int protocol, int kind, int standardType, DWORD address) noexcept;

// TRUE with the limit and factor when the table has a non-zero entry; FALSE otherwise (limit and factor 0
// without a row or column).
BOOL GetBlockLimits(int protocol, int kind, int standardType, DWORD address, WORD& limit, int& factor) noexcept;

// Local mode: a candidate of the block's type joins when the block from the lower start to the higher end
// spans at most limit elements; start and length are stored then.
BOOL MergeLocalBlock(DWORD& start, DWORD& length, int blockType, DWORD address, DWORD count, int candidateType,
                     DWORD limit) noexcept;

// Image mode, in the equipment's address units: an element spans factor + 1 units, so the block's length is
// in units (a point's block is its address and count x (factor + 1)) and the candidate covers its count x
// (factor + 1) units. Besides the protocol's own rules, a candidate whose address is not a whole number of
// elements away from the block's start is refused (a slice of the block's data could not start there), and
// the block may span at most limit x (factor + 1) units.
BOOL MergeImageBlock(DWORD& start, DWORD& length, int blockType, DWORD address, DWORD count, int candidateType,
                     int protocol, int kind, DWORD limit, int factor) noexcept;

}  // namespace qy::applicom
