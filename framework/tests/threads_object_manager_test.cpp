// Counted lookups against concurrent destruction: an object found by a lookup stays usable until the
// reference is dropped, whichever thread destroys its handle meanwhile (run under the sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/objects/object_manager.h"
#include "framework/objects/wz_object.h"

namespace {

class Counted : public qy::CWZObject {
public:
    Counted(qy::CWZObjectMgr& manager, std::atomic<int>& alive)
        : CWZObject(qy::ObjectKind::IOPoint, manager), alive_(alive), payload_(Handle()) {
        ++alive_;
    }
    // Reads the object's own memory: a use after free shows here.
    DWORD Payload() const { return payload_; }

protected:
    ~Counted() override { --alive_; }

private:
    std::atomic<int>& alive_;
    DWORD payload_;
};

TEST(ObjectManagerThreadsTest, LookupsRaceDestroys) {
    constexpr DWORD kLive = 4;  // objects alive at a time: the users find them, the destroyer removes them
    constexpr long kMinimumUses = 1000;
    qy::CWZObjectMgr manager;
    std::atomic<int> alive = 0;
    std::atomic<DWORD> newest = 0;
    std::atomic<bool> done = false;
    std::atomic<long> uses = 0;

    std::vector<std::thread> users;
    for (DWORD u = 0; u < 3; ++u) {
        users.emplace_back([&, u] {
            for (DWORD k = u; !done.load(); ++k) {
                const DWORD handle = newest.load() - k % kLive;
                if (qy::WZRef<Counted> object = manager.LookupAs<Counted>(handle)) {
                    object->AddPending();
                    EXPECT_EQ(object->Payload(), handle);
                    object->ReleasePending();
                    ++uses;
                }
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 2000 || (uses.load() < kMinimumUses && std::chrono::steady_clock::now() < deadline); ++i) {
        const DWORD handle = qy::NewObject<Counted>(manager, alive)->Handle();
        newest.store(handle);
        if (handle > kLive) {
            // Destroyed while users may hold references: the check passes whatever they do.
            EXPECT_EQ(manager.LookupAndDestroy(handle - kLive, [](qy::CWZObject&) { return DWORD{0}; }), 0u);
        }
    }
    done.store(true);
    for (std::thread& user : users) {
        user.join();
    }
    EXPECT_GE(uses.load(), kMinimumUses) << "the users hardly ever met a live object";
    manager.DestroyAll();
    EXPECT_EQ(alive.load(), 0) << "every object was deleted once its last reference went";
}

}  // namespace
