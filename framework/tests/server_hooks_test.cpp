// The rules every hook call shares, applied by the framework's wrappers, and the status of exceptions at
// the catching site.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "framework/base/server_hooks.h"
#include "framework/base/status_error.h"

namespace {

// Checks how exceptions turn into statuses, and what the qy::hook wrappers make of a server's
// answers. StatusOf runs a callable and translates whatever it throws from inside the catch block;
// 0xDEAD means that nothing was thrown. The hook tests install a FactoryHooks through
// ScopedServerHooks, call the wrappers and look at both the status and the output arguments, which
// are preset to non-zero values where clearing has to be proved.
DWORD StatusOf(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return qy::StatusFromCurrentException();
    }
    return 0xDEADu;
}

TEST(StatusErrorTest, ExceptionsBecomeStatuses) {
    EXPECT_EQ(StatusOf([] { qy::ThrowStatus(32830); }), 32830u);
    EXPECT_EQ(StatusOf([] { qy::ThrowStatus(0); }), 32800u);  // a throw is never a success
    EXPECT_EQ(StatusOf([] { throw std::bad_alloc(); }), 32835u);
    EXPECT_EQ(StatusOf([] { throw std::runtime_error("x"); }), 32800u);
    EXPECT_EQ(StatusOf([] { throw 7; }), 32800u);
    // GuardStatus passes a returned status through unchanged and translates a thrown one.
    EXPECT_EQ(qy::GuardStatus([] { return DWORD{32812}; }), 32812u);
    EXPECT_EQ(qy::GuardStatus([]() -> DWORD { throw qy::StatusError(32827); }), 32827u);
}

// Factories that misbehave in each way a unit can.
class FactoryHooks : public qy::ServerHooks {
public:
    // Set this before NewIOPoint is called: an empty std::function throws when invoked.
    std::function<DWORD(qy::CIOPoint*&)> make;
    DWORD NewIOPoint(const std::string&, const std::string&, DWORD, VARTYPE, qy::CIOPoint*& out) override {
        return make(out);
    }
    // Both outputs are filled before the item is judged, so a refused item leaves 18 and 2 behind
    // for the wrapper to clear.
    DWORD CheckIOPoint(const std::string&, const std::string& item, DWORD, VARTYPE& type, WORD& access) override {
        EXPECT_EQ(type, 0);  // the wrapper clears both outputs first
        EXPECT_EQ(access, 0);
        type = 18;
        access = 2;
        return item == "40001" ? 0 : 32819;
    }
};

// Gives the same non-null address on each call, so results can be compared with it.
qy::CIOPoint* NotAnObject() {
    static int storage;
    return reinterpret_cast<qy::CIOPoint*>(&storage);  // compared, never used
}

TEST(ServerHooksTest, FactoryRules) {
    struct Case {
        const char* name;
        std::function<DWORD(qy::CIOPoint*&)> make;
        DWORD result;
    };
    // The first and fourth factories set the object and then fail, so a null result shows that the
    // wrapper dropped it. The last reports 0 with no object, which has to come back as 32800.
    const Case cases[] = {
        {"thrown status", [](qy::CIOPoint*& out) -> DWORD { out = NotAnObject(); throw qy::StatusError(32830); }, 32830},
        {"out of memory", [](qy::CIOPoint*&) -> DWORD { throw std::bad_alloc(); }, 32835},
        {"other exception", [](qy::CIOPoint*&) -> DWORD { throw std::logic_error("x"); }, 32800},
        {"failure with an object", [](qy::CIOPoint*& out) -> DWORD { out = NotAnObject(); return 32819; }, 32819},
        {"success without an object", [](qy::CIOPoint*&) -> DWORD { return 0; }, 32800},
    };
    FactoryHooks hooks;
    qy::ScopedServerHooks installed(hooks);
    for (const Case& c : cases) {
        hooks.make = c.make;
        qy::CIOPoint* out = NotAnObject();
        EXPECT_EQ(qy::hook::NewIOPoint("Dev", "40001", 1, 18, out), c.result) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
    }
    hooks.make = [](qy::CIOPoint*& out) -> DWORD { out = NotAnObject(); return 0; };
    qy::CIOPoint* out = nullptr;
    EXPECT_EQ(qy::hook::NewIOPoint("Dev", "40001", 1, 18, out), 0u);
    EXPECT_EQ(out, NotAnObject());
}

TEST(ServerHooksTest, CheckIOPointOutputsAreZeroUnlessValid) {
    FactoryHooks hooks;
    qy::ScopedServerHooks installed(hooks);
    VARTYPE type = 99;
    WORD access = 99;
    EXPECT_EQ(qy::hook::CheckIOPoint("Dev", "40001", 1, type, access), 0u);
    EXPECT_EQ(type, 18);
    EXPECT_EQ(access, 2);
    // type and access still hold 18 and 2 from the call before, so the zero checks inside the hook
    // test the clearing a second time.
    EXPECT_EQ(qy::hook::CheckIOPoint("Dev", "bad", 1, type, access), 32819u);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(access, 0);
}

TEST(ServerHooksTest, DefaultsAndScopedInstallation) {
    qy::CIOPoint* out = NotAnObject();
    EXPECT_EQ(qy::hook::NewIOPoint("Dev", "x", 1, 2, out), 32837u);
    EXPECT_EQ(out, nullptr);
    {
        FactoryHooks hooks;
        // Declared after hooks and therefore destroyed before it, so the active hooks never refer
        // to a dead object.
        qy::ScopedServerHooks installed(hooks);
        EXPECT_EQ(&qy::ActiveServerHooks(), &hooks);
    }
    EXPECT_EQ(dynamic_cast<FactoryHooks*>(&qy::ActiveServerHooks()), nullptr);  // the defaults are back
}

}  // namespace
