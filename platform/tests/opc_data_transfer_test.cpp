/*
 * Checks handle-based memory blocks and the ids registered for clipboard format names. A block is
 * allocated, locked to obtain its address and finally freed, and a handle that is not live must be
 * refused. A format name keeps one id whatever its letter case and whichever thread registers it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/com/opc_clipboard_formats.h"
#include "platform/com/opc_hglobal.h"

namespace {

TEST(GlobalMemory, BlocksKeepTheirSizeAndZeroFillOnRequest) {
    HGLOBAL block = GlobalAlloc(GHND, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 40u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 40), std::vector<unsigned char>(40, 0));
    std::memset(bytes, 0xAB, 40);
    // Locks nest; the block stays where it is.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_EQ(GlobalUnlock(block), TRUE);
    // Two locks were taken. The first unlock returns TRUE because one remains, and the second
    // returns FALSE because the count has reached zero, which is not a failure.
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block))[39], 0xAB);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, UnknownAndFreedHandlesAreRefusedNotFollowed) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    // This points at readable memory that is no block, so only a check of the handle itself can
    // refuse it.
    HGLOBAL bogus = reinterpret_cast<HGLOBAL>(&block);
    for (HGLOBAL h : {block, bogus, static_cast<HGLOBAL>(nullptr)}) {
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalUnlock(h), FALSE);
        EXPECT_EQ(GlobalSize(h), 0u);
        // GlobalFree hands the handle back on failure and returns null on success.
        EXPECT_EQ(GlobalFree(h), h);
    }
}

TEST(GlobalMemory, AnEmptyBlockStillLocks) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(ClipboardFormats, OneIdPerNameWhateverItsCaseFromTheRegisteredRange) {
    const UINT data = RegisterClipboardFormat("OPCSTMFORMATDATA");
    const UINT time = RegisterClipboardFormat("OPCSTMFORMATDATATIME");
    const UINT write = RegisterClipboardFormat("OPCSTMFORMATWRITECOMPLETE");
    EXPECT_GE(data, 0xC000u);
    EXPECT_NE(data, time);
    EXPECT_NE(time, write);
    EXPECT_NE(data, write);
    EXPECT_EQ(RegisterClipboardFormat("opcstmformatdata"), data);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);

    // Threads registering the same new name agree on its id.
    std::vector<UINT> ids(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector is not resized while they run.
    for (auto& id : ids) threads.emplace_back([&id] { id = RegisterClipboardFormat("Shared Format"); });
    for (auto& t : threads) t.join();
    for (UINT id : ids) EXPECT_EQ(id, ids.front());
}

}  // namespace
