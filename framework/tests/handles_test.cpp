// Handle numbers (CSet and the object manager's two sets), counted lookups and destroying by handle.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "framework/objects/handle_set.h"
#include "framework/objects/object_manager.h"
#include "framework/base/status_error.h"
#include "framework/objects/wz_object.h"

namespace {

using qy::CSet;
using qy::CWZObject;
using qy::CWZObjectMgr;
using Ranges = std::vector<CSet::Range>;

// Numbers go in one by one in the given order, so the lists in the cases below also fix the
// sequence of merges.
CSet Released(std::initializer_list<DWORD> numbers) {
    CSet set;
    for (DWORD n : numbers) {
        set.Release(n);
    }
    return set;
}

TEST(CSetTest, ReleaseMerges) {
    // At the ends of the number space plain arithmetic finds no neighbour: kMax + 1 wraps to 0,
    // and 0 - 1 wraps to kMax.
    constexpr DWORD kMax = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::initializer_list<DWORD> released;
        Ranges expected;
    };
    // Ranges stay ascending, disjoint and never touching. In the second case 5 and 7 first give
    // {5, 5} and {7, 7}; 6 then touches both and leaves the one range {5, 7}.
    const Case cases[] = {
        {"single", {5}, {{5, 5}}},
        {"gap filled joins both sides", {5, 7, 6}, {{5, 7}}},
        {"extends a range upward", {5, 6}, {{5, 6}}},
        {"extends a range downward", {6, 5}, {{5, 6}}},
        {"not adjacent stays apart", {9, 5, 7}, {{5, 5}, {7, 7}, {9, 9}}},
        {"already present changes nothing", {5, 6, 7, 6, 5, 7}, {{5, 7}}},
        {"below the first range", {10, 11, 3}, {{3, 3}, {10, 11}}},
        {"top of the number space", {kMax}, {{kMax, kMax}}},
        {"joins the top of the number space", {kMax, kMax - 1}, {{kMax - 1, kMax}}},
        {"up to the top of the number space", {kMax - 1, kMax}, {{kMax - 1, kMax}}},
        {"bottom of the number space", {1, 0}, {{0, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Released(c.released).Ranges(), c.expected) << c.name;
    }
    CSet whole(1, kMax);
    whole.Release(kMax);
    whole.Release(1);
    EXPECT_EQ(whole.Ranges(), (Ranges{{1, kMax}})) << "numbers inside a full range";
}

TEST(CSetTest, AllocateTakesTheLowestNumber) {
    CSet set = Released({9, 4, 5});
    EXPECT_EQ(set.Allocate(), 4u);
    EXPECT_EQ(set.Allocate(), 5u);
    EXPECT_EQ(set.Allocate(), 9u);
    EXPECT_TRUE(set.IsEmpty());
    // 0 means that nothing is left, so a set used for handles must not contain 0; the managers
    // given a range below start at 1.
    EXPECT_EQ(set.Allocate(), 0u);

    CSet top(0xFFFFFFFEu, 0xFFFFFFFFu);
    EXPECT_EQ(top.Allocate(), 0xFFFFFFFEu);
    EXPECT_EQ(top.Allocate(), 0xFFFFFFFFu);
    EXPECT_EQ(top.Allocate(), 0u);
}

// A handle-named object for a manager of the test's own, counting its deletions.
class Thing : public CWZObject {
public:
    // The base constructor has already assigned the handle when this body runs, yet the object
    // becomes findable only once construction has finished.
    Thing(CWZObjectMgr& manager, std::atomic<int>* deleted = nullptr, qy::ObjectKind kind = qy::ObjectKind::Other)
        : CWZObject(kind, manager), deleted_(deleted) {
        // While constructing, the object's own handle must not be found.
        foundWhileBuilding = static_cast<bool>(manager.Lookup(Handle()));
    }
    bool foundWhileBuilding = false;

protected:
    // Protected, so a Thing cannot live on the stack or be deleted directly; it ends through
    // Destroy or with its last reference.
    ~Thing() override {
        if (deleted_ != nullptr) {
            ++*deleted_;
        }
    }

private:
    // May be null. The counter belongs to the test and has to outlive the object.
    std::atomic<int>* deleted_;
};

class Point : public Thing {
public:
    explicit Point(CWZObjectMgr& manager) : Thing(manager, nullptr, qy::ObjectKind::IOPoint) {}
};

// A derived part that fails after the base registered its handle.
class FailingThing : public CWZObject {
public:
    // The body throws after the base is complete, so the language runs the base destructor but no
    // derived one; the number has to come back from there.
    explicit FailingThing(CWZObjectMgr& manager) : CWZObject(qy::ObjectKind::Other, manager) { qy::ThrowStatus(32830); }
};

DWORD NewHandle(CWZObjectMgr& manager) { return qy::NewObject<Thing>(manager)->Handle(); }

// Turns the exception of a failed construction into its status. On success the new object stays in
// the manager and the result is 0.
DWORD ConstructionStatus(CWZObjectMgr& manager) {
    try {
        qy::NewObject<Thing>(manager);
    } catch (...) {
        return qy::StatusFromCurrentException();
    }
    return 0;
}

TEST(ObjectManagerTest, HandlesRiseAndNumbersComeBackOnlyAfterTheSetRanDry) {
    CWZObjectMgr manager(1, 5);
    EXPECT_EQ(NewHandle(manager), 1u);
    EXPECT_EQ(NewHandle(manager), 2u);
    manager.Lookup(1)->Destroy();
    EXPECT_EQ(NewHandle(manager), 3u) << "1 was given back, but the current set still has numbers";
    // Released numbers collect in the second set: it now holds {1, 2} while the current set still
    // holds {4, 5}. A stale handle thus goes on finding nothing until the current set is used up.
    manager.Lookup(2)->Destroy();
    EXPECT_EQ(NewHandle(manager), 4u);
    EXPECT_EQ(NewHandle(manager), 5u);
    EXPECT_EQ(NewHandle(manager), 1u) << "the current set ran dry: the sets swap";
    EXPECT_EQ(NewHandle(manager), 2u);
    // Objects 3, 4, 5, 1 and 2 are alive here, so the whole range is in use; the failed attempt
    // must leave the count at 5.
    EXPECT_EQ(ConstructionStatus(manager), 32800u) << "both sets empty";
    EXPECT_EQ(manager.Count(), 5u);

    manager.Lookup(4)->Destroy();
    EXPECT_EQ(NewHandle(manager), 4u) << "a number given back after exhaustion";
}

TEST(ObjectManagerTest, NumbersKeepRisingAfterDestroyAll) {
    CWZObjectMgr manager(1, 100);
    std::atomic<int> deleted = 0;
    for (int i = 0; i < 3; ++i) {
        qy::NewObject<Thing>(manager, &deleted);
    }
    // Numbers 1 to 3 go to the second set and the current one continues at 4, so old handles do
    // not name the next new objects.
    manager.DestroyAll();  // terminate
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(NewHandle(manager), 4u) << "the next initialise goes on from where the numbers were";
}

TEST(ObjectManagerTest, FailedConstructionGivesItsNumberBack) {
    CWZObjectMgr manager(1, 2);
    // The failing object takes 1 and gives it to the second set. 2 is then the last of the current
    // set, and after the swap 1 comes back.
    EXPECT_THROW(qy::NewObject<FailingThing>(manager), qy::StatusError);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(NewHandle(manager), 2u);
    EXPECT_EQ(NewHandle(manager), 1u) << "the failed object's number went to the other set";
}

TEST(ObjectManagerTest, LookupFindsOnlyFinishedObjectsOfTheAskedKind) {
    CWZObjectMgr manager;
    Thing* thing = qy::NewObject<Thing>(manager);
    Point* point = qy::NewObject<Point>(manager);
    EXPECT_FALSE(thing->foundWhileBuilding);
    EXPECT_EQ(manager.Lookup(thing->Handle()).get(), thing);
    EXPECT_EQ(manager.LookupAs<Point>(point->Handle()).get(), point);
    EXPECT_FALSE(manager.LookupAs<Point>(thing->Handle()));
    EXPECT_EQ(point->Kind(), qy::ObjectKind::IOPoint);
    EXPECT_FALSE(manager.Lookup(0));
    EXPECT_FALSE(manager.Lookup(99));
}

TEST(ObjectManagerTest, LookupAndDestroy) {
    CWZObjectMgr manager;
    std::atomic<int> deleted = 0;
    Thing* thing = qy::NewObject<Thing>(manager, &deleted);
    const DWORD handle = thing->Handle();
    int checks = 0;
    // The check's status becomes the result of the call: nonzero keeps the object, 0 lets it be
    // destroyed. It is not run for an unknown handle.
    auto busy = [&](CWZObject&) -> DWORD { ++checks; return 32814; };
    auto idle = [&](CWZObject& object) -> DWORD { ++checks; return object.PendingCount() == 0 ? 0 : 32814; };

    EXPECT_EQ(manager.LookupAndDestroy(handle + 1, idle), 0u) << "a handle that names nothing";
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(manager.LookupAndDestroy(handle, busy), 32814u);
    EXPECT_EQ(deleted, 0);
    thing->AddPending();
    EXPECT_EQ(manager.LookupAndDestroy(handle, idle), 32814u);
    thing->ReleasePending();
    EXPECT_EQ(manager.LookupAndDestroy(handle, idle), 0u);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(manager.Lookup(handle));
    EXPECT_EQ(manager.LookupAndDestroy(handle, idle), 0u) << "destroying twice";
}

TEST(ObjectManagerTest, CountedReferenceOutlivesTheHandle) {
    CWZObjectMgr manager;
    std::atomic<int> deleted = 0;
    const DWORD handle = qy::NewObject<Thing>(manager, &deleted)->Handle();
    qy::WZRef<CWZObject> held = manager.Lookup(handle);
    EXPECT_EQ(manager.LookupAndDestroy(handle, [](CWZObject&) { return DWORD{0}; }), 0u);
    EXPECT_FALSE(manager.Lookup(handle)) << "the handle is gone at once";
    EXPECT_EQ(deleted, 0) << "the object stays while a reference is held";
    EXPECT_EQ(held->Handle(), handle);
    // If this dropped the manager's reference a second time, the object would be deleted while
    // held still points to it.
    held->Destroy();  // a second destroy through the reference changes nothing
    held.Reset();
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectManagerTest, PendingCountNeverGoesBelowZero) {
    CWZObjectMgr manager;
    Thing* thing = qy::NewObject<Thing>(manager);
    EXPECT_EQ(thing->AddPending(), 1u);
    EXPECT_EQ(thing->AddPending(), 2u);
    EXPECT_EQ(thing->ReleasePending(), 1u);
    EXPECT_EQ(thing->ReleasePending(), 0u);
    // The count is unsigned, so a release too many would wrap to 0xFFFFFFFF and the object would
    // look busy to a check such as idle above.
    EXPECT_EQ(thing->ReleasePending(), 0u);
    EXPECT_EQ(thing->PendingCount(), 0u);
}

}  // namespace
