// COM initialisation is counted per thread, and the process-wide class and running-object tables stay
// consistent when many threads use them at once.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/dispatch_object.h"
#include "platform/tests/comserver/class_factory.h"

namespace {

// Whether calls that need COM work on this thread, seen from outside.
bool ComUsable() {
    // Only CO_E_NOTINITIALIZED counts as unusable: any other result, a failed lookup included,
    // shows that COM answered. Nothing releases object, so the probe relies on no object being
    // registered under GUID_NULL.
    IUnknown* object = nullptr;
    return GetActiveObject(GUID_NULL, nullptr, &object) != CO_E_NOTINITIALIZED;
}

enum class Op { CoInitSta, CoInitMta, OleInit, CoUninit, OleUninit };

// One call of a scenario, the result it must give, and whether COM must work on the thread right
// after it.
struct Step {
    Op op;
    HRESULT expected;  // for the initialising calls
    bool usableAfter;
};

HRESULT Perform(Op op) {
    switch (op) {
        case Op::CoInitSta:
            return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        case Op::CoInitMta:
            return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        case Op::OleInit:
            return OleInitialize(nullptr);
        case Op::CoUninit:
            // The uninitialising calls return nothing, so S_OK is made up here and listed in the
            // tables to match; what such a step really checks is usableAfter.
            CoUninitialize();
            return S_OK;
        case Op::OleUninit:
            OleUninitialize();
            return S_OK;
    }
    // Reached only by a value outside the enumerators. No table expects E_UNEXPECTED, so such a
    // step would fail its check.
    return E_UNEXPECTED;
}

TEST(Apartment, InitialisationIsCountedPerThread) {
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    // Steps build on each other within a scenario. In the first, the count goes 1, 2, stays 2 when
    // the other mode is refused, then 1 and 0, so COM stops working at the fifth step and a
    // surplus uninitialise changes nothing. In the fourth, the second OleUninit has no OleInit
    // left to undo and must not use up the count that CoInitializeEx took: COM works until
    // CoUninitialize.
    const Scenario scenarios[] = {
        {"repeats count, the other mode does not",
         {{Op::CoInitSta, S_OK, true},
          {Op::CoInitSta, S_FALSE, true},
          {Op::CoInitMta, RPC_E_CHANGED_MODE, true},
          {Op::CoUninit, S_OK, true},
          {Op::CoUninit, S_OK, false},
          {Op::CoUninit, S_OK, false}}},
        {"the mode is forgotten at count zero",
         {{Op::CoInitMta, S_OK, true},
          {Op::CoInitMta, S_FALSE, true},
          {Op::CoInitSta, RPC_E_CHANGED_MODE, true},
          {Op::CoUninit, S_OK, true},
          {Op::CoUninit, S_OK, false},
          {Op::CoInitSta, S_OK, true},
          {Op::CoUninit, S_OK, false}}},
        {"OLE refuses a multithreaded thread",
         {{Op::CoInitMta, S_OK, true},
          {Op::OleInit, RPC_E_CHANGED_MODE, true},
          {Op::OleUninit, S_OK, true},
          {Op::CoUninit, S_OK, false}}},
        {"OLE on an apartment thread counts like a repeat",
         {{Op::CoInitSta, S_OK, true},
          {Op::OleInit, S_FALSE, true},
          {Op::OleUninit, S_OK, true},
          {Op::OleUninit, S_OK, true},
          {Op::CoUninit, S_OK, false}}},
        {"OLE alone, paired",
         {{Op::OleInit, S_OK, true},
          {Op::CoInitMta, RPC_E_CHANGED_MODE, true},
          {Op::OleInit, S_FALSE, true},
          {Op::OleUninit, S_OK, true},
          {Op::OleUninit, S_OK, false}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A fresh thread per scenario: its state starts uninitialised whatever earlier scenarios left.
        std::vector<std::pair<HRESULT, bool>> seen;
        // Starts true so that the check below fails unless the thread really stored its own
        // answer.
        bool usableBefore = true;
        // The join in the same statement lets the thread write seen and usableBefore without a
        // lock, since they are read only after it has ended.
        std::thread([&] {
            usableBefore = ComUsable();
            for (const Step& step : s.steps) {
                // The call gets a statement of its own because function arguments have no fixed
                // order of evaluation: inside emplace_back the probe could run before the call.
                const HRESULT hr = Perform(step.op);
                seen.emplace_back(hr, ComUsable());
            }
        }).join();
        EXPECT_FALSE(usableBefore);
        // Stops the test on a mismatch, because the loop below indexes both vectors with the same
        // i.
        ASSERT_EQ(seen.size(), s.steps.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, s.steps[i].expected) << "step " << i;
            EXPECT_EQ(seen[i].second, s.steps[i].usableAfter) << "step " << i;
        }
    }
}

TEST(Apartment, InvalidArgumentsAreRefusedAndNotCounted) {
    // Runs on its own thread so that an initialisation counted by mistake cannot leak into later
    // tests on the main thread.
    std::thread([] {
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
        EXPECT_EQ(OleInitialize(&reserved), E_INVALIDARG);
        EXPECT_FALSE(ComUsable());
        // S_OK rather than S_FALSE shows that this is the first counted call, so none of the three
        // refusals above left a count behind.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
        CoUninitialize();
    }).join();
}

TEST(Apartment, ThreadsChooseTheirModesIndependently) {
    ASSERT_FALSE(ComUsable());
    // Holds each thread until both have initialised, so the two modes are in force at the same
    // time and neither thread runs after the other has already cleaned up.
    std::latch bothInitialised(2);
    // Each starting value differs from the one expected below, so a thread that never stored its
    // result is noticed.
    HRESULT sta = E_FAIL, mta = E_FAIL, oleOnMta = S_OK;
    std::thread apartment([&] {
        sta = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        bothInitialised.arrive_and_wait();
        CoUninitialize();
    });
    std::thread free([&] {
        mta = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        bothInitialised.arrive_and_wait();
        oleOnMta = OleInitialize(nullptr);
        // Only one uninitialise is due: the refused OleInitialize above took no count.
        CoUninitialize();
    });
    apartment.join();
    free.join();
    EXPECT_EQ(sta, S_OK);
    EXPECT_EQ(mta, S_OK);
    EXPECT_EQ(oleOnMta, RPC_E_CHANGED_MODE);
    EXPECT_FALSE(ComUsable()) << "other threads' initialisation is not this thread's";
}

class Thing : public qy::DispatchObject<> {
public:
    Thing() : DispatchObject("thing") {}
};

using ThingFactory = qytest::ClassFactory<Thing>;

// Each thread registers, finds and revokes entries in both tables round after round. Failures are
// added up in one atomic counter and checked once after the joins.
TEST(ComTables, ConcurrentRegistrationsLookupsAndRevokesStayConsistent) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    auto* shared = new Thing;  // every thread announces and finds this one object
    std::atomic<int> failures{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) ++failures;
            // Ids run from 0xAB000000 to 0xAB000007, one per thread and none equal to common, so a
            // thread's class lookup can only meet its own factory.
            const CLSID own{0xAB000000u + static_cast<DWORD>(t), 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
            const CLSID common{0xABFFFFFFu, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
            auto* factory = new ThingFactory;
            // Lines the threads up after their setup so that their rounds overlap.
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                DWORD classCookie = 0, activeCookie = 0;
                if (FAILED(CoRegisterClassObject(own, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &classCookie)))
                    ++failures;
                if (FAILED(RegisterActiveObject(shared, common, ACTIVEOBJECT_STRONG, &activeCookie))) ++failures;
                IDispatch* made = nullptr;
                if (CoCreateInstance(own, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)) != S_OK)
                    ++failures;
                else
                    made->Release();
                IUnknown* active = nullptr;
                // Other threads add and revoke entries under the same id meanwhile, but this
                // thread's own registration is still in force, so the lookup must succeed, and
                // every entry leads to the same object.
                if (GetActiveObject(common, nullptr, &active) != S_OK || active != static_cast<IUnknown*>(shared))
                    ++failures;
                if (active) active->Release();
                if (CoRevokeClassObject(classCookie) != S_OK) ++failures;
                if (RevokeActiveObject(activeCookie, nullptr) != S_OK) ++failures;
            }
            // Zero means that this was the last reference: the class table gave back what it took
            // in all 200 rounds.
            if (factory->Release() != 0) ++failures;
            CoUninitialize();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared->Release(), 0u) << "every strong registration was released";
}

}  // namespace
