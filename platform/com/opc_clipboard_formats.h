#pragma once
// Clipboard-format ids registered by name, as the data-transfer interfaces identify stream formats.
#include "platform/win32/types.h"

using CLIPFORMAT = WORD;

// The id of a format name: the same id for the same name (compared without regard to ASCII case) for the
// life of the process, from 0xC000 up; 0 for a null or empty name or when the ids run out. Any thread.
UINT RegisterClipboardFormat(LPCSTR name);
