/*
 * Lets a test call the library's exports and read back, as text, the dispatch calls they caused.
 * PeerObjects registers a class id and a running Recorder for each ProgID, then loads the library
 * and connects it, so the registrations must be complete before the load. Calls then arrive in
 * Recorder::Invoke, which logs them and answers gets from what the test has set. A test sets its
 * answers, runs an export and takes the log with Calls, which empties it for the next step.
 */
#pragma once
// Orlemont loaded in the test's process against configuration-database objects of the test's own: each
// ProgID names a class whose running object is a recorder, so every dispatch call the exports make is seen
// from the database's side (member, kind, arguments and their VARIANT types) in the order made. A get
// answers the value set for its member (EMPTY otherwise); a put of Select remembers the last key, which
// gets of a proxy text answer, so a call seen out of its export's turn shows. The registry is in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridges/orlemont/orlemont_api.h"
#include "platform/com/com_api.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/guid.h"
#include "platform/com/oleauto.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace qy::orlemont::test {

// The mutex guards the log, the answers and the selected key between the test and the calls coming
// in. SelectIs and EchoSelected take no lock, so they belong before the export that depends on
// them.
class Recorder : public DispatchObject<> {
public:
    Recorder() : DispatchObject("Test.Recorder") {}

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        std::vector<std::string> args;
        // DISPPARAMS holds arguments last to first, so counting down restores the call's order:
        // four arguments are read at 3, 2, 1, 0. In a property put the new value sits at index 0
        // and is therefore shown last. The test before the decrement makes zero arguments give no
        // pass.
        for (UINT i = params->cArgs; i-- > 0;) args.push_back(Show(params->rgvarg[i]));
        std::lock_guard hold(mutex_);
        char head[32];
        std::snprintf(head, sizeof head, "%s %08X", Kind(flags), static_cast<unsigned>(member));
        std::string call = head;
        for (const std::string& arg : args) call += " " + arg;
        calls_.push_back(call);
        // The last argument of the put is the key itself, after any qualifying names. It is kept
        // as Show wrote it, quotes included.
        if ((flags & DISPATCH_PROPERTYPUT) != 0 && member == selectId_ && !args.empty()) selected_ = args.back();
        if (result != nullptr && (flags & DISPATCH_PROPERTYGET) != 0) {
            // An echo wins over a fixed answer set for the same member. With neither, result is
            // left as the caller passed it.
            if (echoSelected_.count(member) != 0) {
                result->vt = VT_BSTR;
                result->bstrVal = AllocBstr(selected_);
            } else if (auto it = answers_.find(member); it != answers_.end()) {
                // A copy, because the caller clears its result while the stored answer must serve
                // later gets.
                VariantCopy(result, &it->second.get());
            }
        }
        return S_OK;
    }

    void SelectIs(DISPID id) { selectId_ = id; }
    void Answer(DISPID id, const ComVariant& value) {
        std::lock_guard hold(mutex_);
        answers_[id] = value;
    }
    void EchoSelected(DISPID id) { echoSelected_[id] = true; }
    std::vector<std::string> Calls() {
        std::lock_guard hold(mutex_);
        // Moves the log out and leaves an empty one, so each call returns only what was recorded
        // since the last.
        return std::exchange(calls_, {});
    }

    // Numbers carry their type, so a 2 written as VT_I2 (i2:2) does not pass for one written as
    // VT_I4 (i4:2). A type not listed shows its number, as vt:0 for VT_EMPTY.
    static std::string Show(const VARIANT& v) {
        switch (v.vt) {
            case VT_BSTR: return "'" + BstrToUtf8(v.bstrVal) + "'";
            case VT_BOOL: return v.boolVal != VARIANT_FALSE ? "true" : "false";
            case VT_I2: return "i2:" + std::to_string(v.iVal);
            case VT_I4: return "i4:" + std::to_string(v.lVal);
            case VT_R8: {
                char text[32];
                std::snprintf(text, sizeof text, "r8:%g", v.dblVal);
                return text;
            }
            default: return "vt:" + std::to_string(v.vt);
        }
    }

private:
    static const char* Kind(WORD flags) {
        // Flags can be combined, so the order decides: a method call that also allows a property
        // get is logged as get.
        if ((flags & DISPATCH_PROPERTYPUT) != 0) return "put";
        if ((flags & DISPATCH_PROPERTYGET) != 0) return "get";
        return "call";
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<DISPID, ComVariant> answers_;
    std::map<DISPID, bool> echoSelected_;
    std::string selected_;
    // Stays DISPID_UNKNOWN for the manager, which has no member that selects a row.
    DISPID selectId_ = DISPID_UNKNOWN;
};

class PeerObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to precede the first registry write, or the keys below would go to the machine's own
        // registry.
        UseInMemoryRegistry();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(RegSetString(HKEY_LOCAL_MACHINE, moxl::kActiveDatabaseKey, moxl::kActiveDatabaseValue, "/peer.moxl"), 0);
        const struct {
            const char* progId;
            Recorder* object;
            DISPID select;
        } classes[] = {
            {moxl::kManagerProgId, manager_, DISPID_UNKNOWN},
            {moxl::kGelwickProgId, proxies_, moxl::gelwick_dispid::kSelect},
            {moxl::kServersProgId, servers_, moxl::servers_dispid::kSelect},
            {moxl::kDevicesProgId, devices_, moxl::devices_dispid::kSelect},
            {moxl::kItemsProgId, items_, moxl::items_dispid::kSelect},
        };
        // Becomes the last byte of each class id, 1 to 5, which is all that sets the five apart.
        BYTE last = 1;
        for (const auto& c : classes) {
            GUID clsid{0x5A17C0DE, 0x0058, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, last++}};
            ASSERT_EQ(RegSetString(HKEY_CLASSES_ROOT, std::string(c.progId) + "\\CLSID", "", GuidToString(clsid)), 0);
            c.object->SelectIs(c.select);
            DWORD cookie = 0;
            // A strong registration holds its own reference, so the object lives until it is
            // revoked, as TearDown does through the cookie.
            ASSERT_TRUE(SUCCEEDED(RegisterActiveObject(c.object, clsid, ACTIVEOBJECT_STRONG, &cookie)));
            cookies_.push_back(cookie);
        }
        library_ = LoadLibrary(QY_TEST_ORLEMONT);
        ASSERT_NE(library_, nullptr);
        Export<decltype(&ConnectDB)>("ConnectDB")();
        // Drops what connecting recorded, so that a test sees only the calls of its own exports.
        for (Recorder* r : {manager_, proxies_, servers_, devices_, items_}) r->Calls();
    }

    void TearDown() override {
        // TearDown runs even when an assertion ended SetUp early, and then the library may not
        // have been loaded.
        if (library_ != nullptr) {
            // Disconnecting comes while the recorders are still registered and COM is up, as it
            // may still call them.
            Export<decltype(&DisconnectDB)>("DisconnectDB")();
            FreeLibrary(library_);
        }
        for (DWORD cookie : cookies_) RevokeActiveObject(cookie, nullptr);
        // Released, not deleted: the objects are reference counted and others may hold them too.
        for (Recorder* r : {manager_, proxies_, servers_, devices_, items_}) r->Release();
        CoUninitialize();
    }

    template <typename F>
    F Export(const char* name) {
        // GetProcAddress knows no signature. Taking F from the declared function lets the compiler
        // check each call's arguments against the header.
        auto address = reinterpret_cast<F>(GetProcAddress(library_, name));
        // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_NE(address, nullptr) << name;
        return address;
    }

    Recorder* manager_ = new Recorder;
    Recorder* proxies_ = new Recorder;
    Recorder* servers_ = new Recorder;
    Recorder* devices_ = new Recorder;
    Recorder* items_ = new Recorder;
    std::vector<DWORD> cookies_;
    HMODULE library_ = nullptr;
    std::int32_t code_ = -1;
    char message_[200] = "";
};

}  // namespace qy::orlemont::test
