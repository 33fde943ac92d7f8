// Activation through the registry and the class table, the running-object table, and the dispatch driver
// against the test COM server (platform/tests/comserver) created by its ProgID.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/com/com_api.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/dispatch_object.h"
#include "platform/tests/comserver/class_factory.h"
#include "platform/tests/comserver/test_server_ids.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

using qy::ComPtr;
using qy::DispatchDriver;

// Gives classes that differ in their first field alone, so each test can use its own and not meet
// another's registrations.
CLSID MakeClsid(DWORD first) { return CLSID{first, 0x4A4A, 0x4B4B, {0x90, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}}; }

// The empty value name addresses the key's default value, where COM looks for class data. A failed
// ASSERT leaves this helper but not the test that called it.
void SetClassesValue(const std::string& key, const std::string& value) {
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, key, "", value), ERROR_SUCCESS) << key;
}

HRESULT ClsidOf(const char* progId, CLSID& clsid) {
    return CLSIDFromProgID(qy::Utf8ToUtf16(progId).c_str(), &clsid);
}

// A class served from the test itself: its objects answer "Label" with "local".
class LocalThing : public qy::DispatchObject<> {
public:
    // The fixed answer tells this class from the server's widget, whose Label is empty until it is
    // set.
    LocalThing() : DispatchObject("local") { AddPropertyGet(qytest::kLabel, "Label", [] { return std::string("local"); }); }
};

using LocalFactory = qytest::ClassFactory<LocalThing>;

// The current reference count, read through a balanced AddRef/Release.
ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The driver gives back one reference when it is destroyed at the end of the statement; the AddRef
// supplies that one, so the caller keeps its own.
std::string LabelOf(IDispatch* object) {
    object->AddRef();
    return DispatchDriver(object).GetProperty<std::string>(qytest::kLabel);
}

class ComActivationTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The in-memory registry has to be chosen
    // first, or the server would write its entries elsewhere. The server then registers itself
    // through its own entry point and is let go again, so later activations have to find it by
    // what it wrote. The tests share this registry, and keys that one adds stay for the next.
    static void SetUpTestSuite() {
        qy::UseInMemoryRegistry();
        HMODULE server = LoadLibrary(QY_TEST_COMSERVER_PATH);
        ASSERT_NE(server, nullptr);
        // The step through void (*)() keeps compilers from warning about a cast between unlike
        // function types.
        auto registerServer = reinterpret_cast<HRESULT (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(server, "DllRegisterServer")));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        FreeLibrary(server);
    }

    // S_OK and not S_FALSE, which would mean that the thread was still initialised, for example by
    // a test that did not balance its calls.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ComActivationTest, ServerIsCreatedByProgIdThroughTheRegistry) {
    CLSID clsid{};
    ASSERT_EQ(ClsidOf(qytest::kWidgetProgId, clsid), S_OK);
    EXPECT_EQ(clsid, qytest::kWidgetClsid);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(qytest::kWidgetClsid, &progId), S_OK);
    EXPECT_EQ(qy::Utf16ToUtf8(progId), qytest::kWidgetProgId);
    // The returned string belongs to the caller and comes from the COM task allocator, so it is
    // freed there.
    CoTaskMemFree(progId);

    DispatchDriver widget;
    ASSERT_TRUE(widget.AttachDispatchByProgID(qytest::kWidgetProgId));
    widget.SetProperty(qytest::kLabel, "first");
    EXPECT_EQ(widget.GetProperty<std::string>(qytest::kLabel), "first");

    // The first widget is alive but has not announced itself, and attaching by ProgID finds just
    // announced objects. The empty Label proves a second instance.
    DispatchDriver another;
    ASSERT_TRUE(another.AttachDispatchByProgID(qytest::kWidgetProgId));
    EXPECT_EQ(another.GetProperty<std::string>(qytest::kLabel), "") << "nothing running: a new instance";
}

TEST_F(ComActivationTest, RunningServerIsFoundAgainUntilRevoked) {
    DispatchDriver first;
    ASSERT_TRUE(first.AttachDispatchByProgID(qytest::kWidgetProgId));
    first.SetProperty(qytest::kLabel, "running");
    // The widget enters itself in the running-object table and returns the cookie for taking it
    // out again. The cookie travels as a signed LONG, and the cast restores the unsigned value.
    const DWORD cookie = static_cast<DWORD>(first.InvokeMethod<LONG>(qytest::kAnnounce));

    ComPtr<IUnknown> active;
    ASSERT_EQ(GetActiveObject(qytest::kWidgetClsid, nullptr, active.Receive()), S_OK);
    ComPtr<IUnknown> firstIdentity;
    // COM promises one pointer per object for IID_IUnknown alone, so identity is compared through
    // it. The IDispatch pointer of the same object may differ.
    ASSERT_EQ(first.Dispatch()->QueryInterface(IID_IUnknown, firstIdentity.ReceiveVoid()), S_OK);
    EXPECT_EQ(active.Get(), firstIdentity.Get());
    active.Reset();

    DispatchDriver second;
    ASSERT_TRUE(second.AttachDispatchByProgID(qytest::kWidgetProgId));
    // Nothing was set through this driver, so the text can come just from the object that the
    // first one holds.
    EXPECT_EQ(second.GetProperty<std::string>(qytest::kLabel), "running");

    // The first driver keeps its object alive, but no one can find it any more: the lookup clears
    // its output, and the next attach makes a new instance with an empty Label.
    ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    EXPECT_EQ(GetActiveObject(qytest::kWidgetClsid, nullptr, active.Receive()), MK_E_UNAVAILABLE);
    EXPECT_EQ(active.Get(), nullptr);
    DispatchDriver third;
    ASSERT_TRUE(third.AttachDispatchByProgID(qytest::kWidgetProgId));
    EXPECT_EQ(third.GetProperty<std::string>(qytest::kLabel), "");
}

TEST_F(ComActivationTest, DispatchCallsReachTheServerAndItsExceptionsReachTheCaller) {
    DispatchDriver widget;
    // One argument of each of five types, returned as text in the order given. 70000 does not fit
    // 16 bits, so a LONG passed as a SHORT would show, and true is printed as 1.
    ASSERT_TRUE(widget.AttachDispatchByProgID(qytest::kWidgetProgId));
    EXPECT_EQ(widget.InvokeMethod<std::string>(qytest::kDescribe, "text", SHORT{-2}, LONG{70000}, 2.5, true),
              "text|-2|70000|2.5|1");

    // The flag chooses between making a key and selecting one: alpha and beta are made, then alpha
    // is selected again. The cases below rely on both keys existing and on alpha being the
    // selected one.
    widget.SetParamProperty(qytest::kSelect, true, "alpha");
    widget.SetParamProperty(qytest::kSelect, true, "beta");
    widget.SetParamProperty(qytest::kSelect, false, "alpha");
    EXPECT_EQ(widget.GetProperty<std::string>(qytest::kSelected), "alpha");

    struct Case {
        const char* name;
        std::function<void()> call;
        SCODE scode;
        std::string text;
    };
    // Failures raised inside the server must arrive with code, text and source intact. The last
    // row sends its code as an argument, which shows that an arbitrary failure code passes through
    // unchanged.
    const Case cases[] = {
        {"create of an existing key", [&] { widget.SetParamProperty(qytest::kSelect, true, "beta"); },
         qytest::kDuplicateKey, "key exists: beta"},
        {"select of a missing key", [&] { widget.SetParamProperty(qytest::kSelect, false, "gamma"); }, E_FAIL,
         "no such key: gamma"},
        {"raised on request", [&] { widget.InvokeMethod(qytest::kFail, LONG(0x80040777), "asked to fail"); },
         static_cast<SCODE>(0x80040777u), "asked to fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Without this line, a call that throws nothing would pass unnoticed. An exception of
            // another type is not caught here and fails the test by itself.
            ADD_FAILURE() << "expected a dispatch exception";
        } catch (const qy::DispatchException& e) {
            EXPECT_EQ(e.Scode(), c.scode);
            EXPECT_EQ(e.Description(), c.text);
            EXPECT_EQ(e.Source(), qytest::kWidgetProgId);
        }
    }
    EXPECT_EQ(widget.GetProperty<std::string>(qytest::kSelected), "alpha") << "failed selects change nothing";

    try {
        // The server has no member with this number, so the call is refused before any server
        // method runs. That gives an OleException with the plain result code, not the
        // DispatchException of a method that failed.
        widget.InvokeMethod(0x7777);
        ADD_FAILURE() << "expected an OLE exception";
    } catch (const qy::OleException& e) {
        EXPECT_EQ(e.Error(), DISP_E_MEMBERNOTFOUND);
    }
}

TEST_F(ComActivationTest, RegisteredClassObjectWinsOverTheRegistryUntilRevoked) {
    // The test owns the first reference, so the count is 2 while the class is registered and 1
    // after the revoke.
    auto* factory = new LocalFactory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(qytest::kWidgetClsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(RefCount(factory), 2u) << "the class table holds a reference";

    ComPtr<IDispatch> made;
    // The same CLSID is also in the registry, as the suite's setup put it there. The answer
    // "local" shows that the class table is asked first.
    ASSERT_EQ(CoCreateInstance(qytest::kWidgetClsid, nullptr, CLSCTX_ALL, IID_IDispatch, made.ReceiveVoid()), S_OK);
    EXPECT_EQ(LabelOf(made.Get()), "local");

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(RefCount(factory), 1u);
    // A cookie is good for one revoke; the second is refused and must not take another reference
    // from the factory.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    ASSERT_EQ(CoCreateInstance(qytest::kWidgetClsid, nullptr, CLSCTX_ALL, IID_IDispatch, made.ReceiveVoid()), S_OK);
    EXPECT_EQ(LabelOf(made.Get()), "") << "back to the registered server";
    factory->Release();
}

TEST_F(ComActivationTest, ClassTableHonoursContextsAndRegistrationFlags) {
    struct Case {
        const char* name;
        DWORD registeredContext;
        DWORD flags;
        DWORD requestedContext;
        HRESULT first;   // first CoGetClassObject
        HRESULT second;  // the next one
    };
    // The codes pair what is registered with what is asked for. Multiple use widens a local
    // registration to in-process callers, and separate use does not. Single use is spent by the
    // first request, so the second fails. A suspended class is hidden from requests until it is
    // resumed.
    const Case cases[] = {
        {"in-process, multiple use", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, S_OK, S_OK},
        {"local multiple use also serves in-process", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER,
         S_OK, S_OK},
        {"local separate use does not", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_INPROC_SERVER,
         REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
        {"local separate use serves local", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE, CLSCTX_ALL, S_OK, S_OK},
        {"single use serves once", CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, CLSCTX_LOCAL_SERVER, S_OK,
         REGDB_E_CLASSNOTREG},
        {"suspended serves none", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, CLSCTX_ALL,
         REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
    };
    const CLSID clsid = MakeClsid(0xC1A55000);  // not in the registry
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new factory for each row, so the count at the end speaks for that row alone.
        auto* factory = new LocalFactory;
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(clsid, factory, c.registeredContext, c.flags, &cookie), S_OK);
        // The same request twice; the two results differ just for single use.
        for (HRESULT expected : {c.first, c.second}) {
            ComPtr<IClassFactory> found;
            EXPECT_EQ(CoGetClassObject(clsid, c.requestedContext, nullptr, IID_IClassFactory, found.ReceiveVoid()),
                      expected);
            // Checks both ways: success must hand out this very factory, and failure must not.
            EXPECT_EQ(found.Get() == factory, expected == S_OK);
        }
        // The revoke works for the spent single-use row and the suspended one too, so an entry
        // that serves nobody still has to be revoked.
        EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
        EXPECT_EQ(factory->Release(), 0u) << "every reference taken was given back";
    }
}

TEST_F(ComActivationTest, SuspendedClassObjectsServeAgainWhenResumed) {
    const CLSID clsid = MakeClsid(0xC1A55001);
    auto* factory = new LocalFactory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    ComPtr<IClassFactory> found;
    ASSERT_EQ(CoSuspendClassObjects(), S_OK);
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, found.ReceiveVoid()), REGDB_E_CLASSNOTREG);
    // Resuming brings the same registration back; nothing is registered again in between.
    ASSERT_EQ(CoResumeClassObjects(), S_OK);
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, found.ReceiveVoid()), S_OK);

    // A second registration for a context already served is refused; another context is not.
    DWORD again = 0;
    // The first registration is for local servers, but multiple use makes it serve in-process
    // callers as well, so this context is already taken. The cookie stays 0, and there is nothing
    // more to revoke.
    EXPECT_EQ(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &again), CO_E_OBJISREG);
    EXPECT_EQ(again, 0u);
    found.Reset();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    factory->Release();
}

TEST_F(ComActivationTest, BrokenRegistrationsFailWithTheirCodes) {
    // Four classes whose activation breaks at successive steps: no server named, a library that
    // cannot be loaded, a library without the entry point, and a sound library that does not know
    // the class. Each step has its own result code, which lets a caller tell them apart.
    const CLSID noServer = MakeClsid(0xBAD00001);
    const CLSID missingLibrary = MakeClsid(0xBAD00002);
    const CLSID noEntryPoint = MakeClsid(0xBAD00003);
    const CLSID notServed = MakeClsid(0xBAD00004);
    SetClassesValue("CLSID\\" + qy::GuidToString(noServer), "class without a server");
    SetClassesValue("CLSID\\" + qy::GuidToString(missingLibrary) + "\\InprocServer32", "/nonexistent/libgone.so");
    // The platform library itself is a library without DllGetClassObject.
    SetClassesValue("CLSID\\" + qy::GuidToString(noEntryPoint) + "\\InprocServer32",
                    qy::ModulePathOf(reinterpret_cast<const void*>(&CoCreateInstance)));
    SetClassesValue("CLSID\\" + qy::GuidToString(notServed) + "\\InprocServer32", QY_TEST_COMSERVER_PATH);

    struct Case {
        const char* name;
        CLSID clsid;
        DWORD context;
        HRESULT expected;
    };
    const Case cases[] = {
        {"unknown CLSID", MakeClsid(0xBAD00000), CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"CLSID without InprocServer32", noServer, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"library that does not load", missingLibrary, CLSCTX_ALL, CO_E_DLLNOTFOUND},
        {"library without DllGetClassObject", noEntryPoint, CLSCTX_ALL, CO_E_ERRORINDLL},
        {"library that does not serve the class", notServed, CLSCTX_ALL, CLASS_E_CLASSNOTAVAILABLE},
        {"in-process server asked for out of process", qytest::kWidgetClsid, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"no context at all", qytest::kWidgetClsid, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out non-null, holding its own address, so the null check below proves that a
        // failed call clears the output.
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IDispatch, &object), c.expected);
        EXPECT_EQ(object, nullptr);
    }
    LPOLESTR progId = nullptr;
    // The key of this class exists but holds no ProgID, which is reported like an unknown class.
    EXPECT_EQ(ProgIDFromCLSID(noServer, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
}

TEST_F(ComActivationTest, BadProgIdsFailWithTheirCodes) {
    // Two ways for the CLSID entry to be useless: text that is no GUID, and a number where text is
    // expected. Both give the code for a bad class string, while a ProgID without a key gives
    // class not registered.
    SetClassesValue("QYTest.Malformed\\CLSID", "{not-a-clsid}");
    ASSERT_EQ(qy::RegSetDword(HKEY_CLASSES_ROOT, "QYTest.Numeric\\CLSID", "", 7), ERROR_SUCCESS);

    struct Case {
        const char* progId;
        HRESULT expected;
    };
    // An empty name and one with a backslash are refused as names. The last would otherwise lead
    // to a key below CLSID and not to a ProgID.
    for (const Case& c : {Case{"QYTest.Missing", REGDB_E_CLASSNOTREG}, Case{"QYTest.Malformed", CO_E_CLASSSTRING},
                          Case{"QYTest.Numeric", CO_E_CLASSSTRING}, Case{"", CO_E_CLASSSTRING},
                          Case{"CLSID\\{00000000-0000-0000-0000-000000000000}", CO_E_CLASSSTRING}}) {
        SCOPED_TRACE(c.progId);
        CLSID clsid{};
        EXPECT_EQ(ClsidOf(c.progId, clsid), c.expected);
        DispatchDriver driver;
        HRESULT error = S_OK;
        // The driver must pass on the code of the failed lookup and stay unbound.
        EXPECT_FALSE(driver.AttachDispatchByProgID(c.progId, &error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(driver.IsBound());
    }
}

TEST_F(ComActivationTest, RunningObjectTableHoldsStrongReferencesOnly) {
    auto* strong = new LocalThing;
    auto* weak = new LocalThing;
    DWORD strongCookie = 0, weakCookie = 0;
    // A strong registration holds a reference of its own, hence a count of 2; the weak one below
    // leaves the count at 1.
    ASSERT_EQ(RegisterActiveObject(strong, qytest::kWidgetClsid, ACTIVEOBJECT_STRONG, &strongCookie), S_OK);
    EXPECT_EQ(RefCount(strong), 2u);
    // A second object for the same class is still accepted: the code is a success code that
    // reports the earlier entry, and the new entry has its own cookie.
    EXPECT_EQ(RegisterActiveObject(weak, qytest::kWidgetClsid, ACTIVEOBJECT_WEAK, &weakCookie),
              MK_S_MONIKERALREADYREGISTERED);
    EXPECT_EQ(RefCount(weak), 1u);
    EXPECT_NE(strongCookie, weakCookie);

    ComPtr<IUnknown> found;
    ASSERT_EQ(GetActiveObject(qytest::kWidgetClsid, nullptr, found.Receive()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IUnknown*>(strong)) << "the earliest registration is found";
    ASSERT_EQ(RevokeActiveObject(strongCookie, nullptr), S_OK);
    // The pointer still holds the strong object here, and Receive has to release it first;
    // otherwise that object's count could not reach 0 at the end. With the earlier entry gone, the
    // weak one is found.
    ASSERT_EQ(GetActiveObject(qytest::kWidgetClsid, nullptr, found.Receive()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IUnknown*>(weak));
    // The lookup added a reference to the weak object, which must go before the last Release is
    // expected to return 0.
    found.Reset();

    EXPECT_EQ(RevokeActiveObject(strongCookie, nullptr), E_INVALIDARG);
    // The table does not keep a weak object alive, so its entry must be revoked before the object
    // is released, or the table would be left with a dangling pointer.
    ASSERT_EQ(RevokeActiveObject(weakCookie, nullptr), S_OK);
    EXPECT_EQ(strong->Release(), 0u);
    EXPECT_EQ(weak->Release(), 0u);
}

TEST_F(ComActivationTest, CallsNeedingComFailOnAThreadThatDidNotInitialise) {
    auto* thing = new LocalThing;
    struct Outcome {
        HRESULT create, classObject, active, registerActive, registerClass, progId;
        bool attached;
        HRESULT attachError;
    } out{};
    // COM is initialised for each thread, and the fixture did so for the test's own thread and not
    // for this one. The results are stored and checked after the join, so both threads never use
    // them at the same time.
    std::thread([&] {
        void* object = nullptr;
        out.create = CoCreateInstance(qytest::kWidgetClsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object);
        out.classObject = CoGetClassObject(qytest::kWidgetClsid, CLSCTX_ALL, nullptr, IID_IClassFactory, &object);
        IUnknown* active = nullptr;
        out.active = GetActiveObject(qytest::kWidgetClsid, nullptr, &active);
        DWORD cookie = 0;
        out.registerActive = RegisterActiveObject(thing, qytest::kWidgetClsid, ACTIVEOBJECT_STRONG, &cookie);
        out.registerClass = CoRegisterClassObject(MakeClsid(1), thing, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        CLSID clsid{};
        out.progId = ClsidOf(qytest::kWidgetProgId, clsid);  // a registry read needs no COM
        DispatchDriver driver;
        // The ProgID still resolves on this thread, so the attach fails at a later step, and its
        // code must be the one for missing initialisation.
        out.attached = driver.AttachDispatchByProgID(qytest::kWidgetProgId, &out.attachError);
    }).join();
    for (HRESULT hr : {out.create, out.classObject, out.active, out.registerActive, out.registerClass})
        EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(out.progId, S_OK);
    EXPECT_FALSE(out.attached);
    EXPECT_EQ(out.attachError, CO_E_NOTINITIALIZED);
    EXPECT_EQ(thing->Release(), 0u) << "nothing kept a reference";
}

}  // namespace
