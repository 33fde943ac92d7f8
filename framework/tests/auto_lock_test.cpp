// CAutoLock releases every count it holds, also when its scope is left by an exception.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/base/auto_lock.h"

namespace {

// depth shows whether locks and unlocks balance; unlocks shows how many releases it took to get
// there.
struct CountingLock {
    int depth = 0;
    int unlocks = 0;
    void Lock() { ++depth; }
    void Unlock() {
        --depth;
        ++unlocks;
    }
};

TEST(AutoLockTest, ReleasesEveryCountOnAnException) {
    CountingLock lock;
    try {
        qy::CAutoLock scope(lock);
        // The constructor already holds one count, so this second one makes depth 2.
        EXPECT_EQ(scope.Lock(), TRUE);
        EXPECT_EQ(lock.depth, 2);
        throw std::runtime_error("leave the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(lock.depth, 0);
    EXPECT_EQ(lock.unlocks, 2);
}

TEST(AutoLockTest, UnlockBelowZeroIsRefused) {
    CountingLock lock;
    {
        qy::CAutoLock scope(lock);
        EXPECT_EQ(scope.Unlock(), TRUE);
        EXPECT_EQ(scope.Unlock(), FALSE);
        EXPECT_EQ(lock.depth, 0);
        // Two counts taken (constructor, this Lock) and two given back (first Unlock, destructor)
        // make 2 unlocks; the refused call adds none.
        EXPECT_EQ(scope.Lock(), TRUE);
    }
    EXPECT_EQ(lock.depth, 0);
    EXPECT_EQ(lock.unlocks, 2);
}

}  // namespace
