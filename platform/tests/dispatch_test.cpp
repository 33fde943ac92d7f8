// Both sides of a late-bound call, each checked against raw DISPPARAMS: the server-side member table
// (DispatchObject) and the client-side driver (DispatchDriver).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/dispatch_driver.h"
#include "platform/com/dispatch_object.h"

namespace {

using qy::ComVariant;

ComVariant Str(const std::string& text) {
    ComVariant v;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(qy::DispatchArg<std::string>::Write(text, v.get()), S_OK);
    return v;
}
// I2, I4 and R8 each fix the variant type, which a bare literal at the call would leave open.
ComVariant I2(SHORT value) {
    ComVariant v;
    qy::DispatchArg<SHORT>::Write(value, v.get());
    return v;
}
ComVariant I4(LONG value) {
    ComVariant v;
    qy::DispatchArg<LONG>::Write(value, v.get());
    return v;
}
ComVariant R8(double value) {
    ComVariant v;
    qy::DispatchArg<double>::Write(value, v.get());
    return v;
}

// The HRESULT of the OleException a call throws; S_OK when it throws none.
template <typename F>
HRESULT OleErrorOf(F call) {
    // Only OleException is turned into a code. An exception of another type leaves the helper and
    // fails the calling test.
    try {
        call();
    } catch (const qy::OleException& e) {
        return e.Error();
    }
    return S_OK;
}

std::string AsText(const VARIANT& v) {
    std::string text;
    EXPECT_EQ(qy::DispatchArg<std::string>::Read(v, text), S_OK);
    return text;
}

// ---- server side -------------------------------------------------------------------------------------------

constexpr DISPID kJoin = 10;     // method (string, short, long) -> "a/b/c"
constexpr DISPID kValue = 11;    // long property
constexpr DISPID kCell = 12;     // get (row, column) -> VARIANT; put (row, column, value)
constexpr DISPID kRaise = 13;    // method raising a DispatchError
constexpr DISPID kExplode = 14;  // method throwing std::runtime_error
constexpr DISPID kBoth = 15;     // a method and a property get under one DISPID
constexpr SCODE kBadRow = static_cast<SCODE>(0x80040123u);

// An extra interface a derived object hands out through QueryExtraInterface.
struct IExtra : IUnknown {
    virtual LONG Answer() = 0;

protected:
    // Protected, so nobody can delete an object through an IExtra pointer; its lifetime is
    // governed by Release.
    ~IExtra() = default;
};
constexpr IID IID_IExtra{0x1D7E4F20, 0x33A1, 0x4B2C, {0x8E, 0x11, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F}};

// The server under test. Its handlers cover typed arguments, a parameterised property, both kinds
// of failure and a DISPID shared by a method and a get. The cell fields are public so that a test
// can see what a put delivered without going through a get.
class Recorder : public qy::DispatchObject<IDispatch, IExtra> {
public:
    Recorder() : DispatchObject("QYTest.Recorder") {
        AddMethod(kJoin, "Join", [](std::string a, SHORT b, LONG c) {
            return a + "/" + std::to_string(b) + "/" + std::to_string(c);
        });
        AddPropertyGet(kValue, "Value", [this] { return value_; });
        AddPropertyPut(kValue, "Value", [this](LONG v) { value_ = v; });
        // The value comes last in the handler although it comes first in rgvarg. Declared as
        // ComVariant, it keeps the type the caller sent, while row and column are converted.
        AddPropertyPut(kCell, "Cell", [this](LONG row, std::string column, ComVariant value) {
            cellRow_ = row;
            cellColumn_ = column;
            cell_ = std::move(value);
        });
        AddPropertyGet(kCell, "Cell", [this](LONG row, std::string column) {
            // Only the cell stored last can be read. Before the first put cellRow_ is -1, so a get
            // of row 7 ends here.
            if (row != cellRow_ || column != cellColumn_) throw qy::DispatchError{kBadRow, "no such cell"};
            return cell_;
        });
        AddMethod(kRaise, "Raise", []() -> void { throw qy::DispatchError{kBadRow, "bad row"}; });
        // Not a DispatchError, so it shows what the base class does with an ordinary C++
        // exception.
        AddMethod(kExplode, "Explode", []() -> void { throw std::runtime_error("boom"); });
        // Accepted because the two definitions differ in kind. Two methods under one DISPID are an
        // error, as the definition test below shows.
        AddMethod(kBoth, "Both", [] { return std::string("method"); });
        AddPropertyGet(kBoth, "Both", [] { return std::string("get"); });
    }

    LONG Answer() override { return 42; }

    LONG cellRow_ = -1;
    std::string cellColumn_;
    ComVariant cell_;

protected:
    // The cast matters: the result travels as void*, so it must already point at the IExtra part
    // of the object. No reference is added here; the reference count checked in the QueryInterface
    // test relies on the base class adding it.
    void* QueryExtraInterface(REFIID riid) override {
        return riid == IID_IExtra ? static_cast<IExtra*>(this) : nullptr;
    }

private:
    LONG value_ = 0;
};

// Calls Invoke with arguments given exactly as DISPPARAMS carries them (rgvarg order).
struct RawCall {
    DISPID id;
    WORD flags;
    std::vector<ComVariant> rgvarg;
    std::vector<DISPID> named;
};

struct RawOutcome {
    HRESULT hr;
    ComVariant result;
    // Zeroed, so that a call which reports no exception leaves null strings and a zero scode.
    EXCEPINFO info{};
    // An index no test call can produce, which tells "not written" apart from a real index 0.
    UINT argErr = 0xFFFF;
};

// The fixture owns the reference that comes with new and gives it up in its destructor. A test
// must release whatever further references it obtains, or the Recorder outlives it.
class DispatchObjectTest : public ::testing::Test {
protected:
    DispatchObjectTest() : recorder_(new Recorder) {}
    ~DispatchObjectTest() override { recorder_->Release(); }

    // The call is taken by value because the frame needs writable pointers into its vectors. They
    // stay valid until Invoke returns.
    RawOutcome Invoke(RawCall call, REFIID riid = IID_NULL) {
        std::vector<VARIANTARG> args;
        // These are flat copies of the VARIANT structures. The ComVariants in call still own any
        // strings, so the entries of args must not be cleared.
        for (ComVariant& v : call.rgvarg) args.push_back(v.get());
        DISPPARAMS params{args.data(), call.named.data(), static_cast<UINT>(args.size()),
                          static_cast<UINT>(call.named.size())};
        RawOutcome out;
        out.hr = static_cast<IDispatch*>(recorder_)->Invoke(call.id, riid, LOCALE_USER_DEFAULT, call.flags, &params,
                                                            out.result.Receive(), &out.info, &out.argErr);
        return out;
    }

    Recorder* recorder_;
};

TEST_F(DispatchObjectTest, ArgumentsArriveInDeclarationOrderFromReversedRgvarg) {
    // rgvarg holds 3, 2, "a", the last argument first. Join must see a = "a", b = 2, c = 3;
    // without the reversal the text would not be "a/2/3".
    RawOutcome joined = Invoke({kJoin, DISPATCH_METHOD, {I4(3), I2(2), Str("a")}, {}});
    ASSERT_EQ(joined.hr, S_OK);
    EXPECT_EQ(AsText(joined.result.get()), "a/2/3");

    // A parameterised put: the value put is rgvarg[0], named DISPID_PROPERTYPUT; its parameters follow reversed.
    RawOutcome put = Invoke({kCell, DISPATCH_PROPERTYPUT, {R8(1.5), Str("col"), I4(7)}, {DISPID_PROPERTYPUT}});
    ASSERT_EQ(put.hr, S_OK);
    EXPECT_EQ(recorder_->cellRow_, 7);
    EXPECT_EQ(recorder_->cellColumn_, "col");
    // The double must arrive as VT_R8, since the handler asked for a ComVariant and no conversion
    // is due.
    ASSERT_EQ(recorder_->cell_.vt(), VT_R8);
    EXPECT_EQ(recorder_->cell_.get().dblVal, 1.5);

    // The get sends the same parameters, again reversed, but without a value and without a named
    // argument.
    RawOutcome got = Invoke({kCell, DISPATCH_PROPERTYGET, {Str("col"), I4(7)}, {}});
    ASSERT_EQ(got.hr, S_OK);
    ASSERT_EQ(got.result.vt(), VT_R8);
    EXPECT_EQ(got.result.get().dblVal, 1.5);
}

TEST_F(DispatchObjectTest, ArgumentsAreCoercedToTheDeclaredTypes) {
    // Reversed, the arguments are 5, 2.0 and "30". The long becomes the string "5", the double the
    // short 2 and the string the long 30, hence "5/2/30".
    RawOutcome joined = Invoke({kJoin, DISPATCH_METHOD, {Str("30"), R8(2.0), I4(5)}, {}});
    ASSERT_EQ(joined.hr, S_OK);
    EXPECT_EQ(AsText(joined.result.get()), "5/2/30");

    // The string "17" is converted on the way in, so the get below returns a VT_I4 and not the
    // string that was sent.
    ASSERT_EQ(Invoke({kValue, DISPATCH_PROPERTYPUT, {Str("17")}, {DISPID_PROPERTYPUT}}).hr, S_OK);
    RawOutcome value = Invoke({kValue, DISPATCH_PROPERTYGET, {}, {}});
    ASSERT_EQ(value.result.vt(), VT_I4);
    EXPECT_EQ(value.result.get().lVal, 17);
}

TEST_F(DispatchObjectTest, CallsThatDoNotFitTheMemberAreRefused) {
    struct Case {
        const char* name;
        RawCall call;
        HRESULT expected;
        UINT argErr;  // 0xFFFF: untouched
    };
    // An expected argErr is an index into rgvarg and not a position in the declaration. For Join
    // the last declared argument is index 0, the middle one 1. Only failed conversions report an
    // index: "abc" is no number, and 70000 exceeds the 32767 a short can hold. Cases about the
    // member, the count or the names leave argErr alone.
    const Case cases[] = {
        {"unknown DISPID", {99, DISPATCH_METHOD, {}, {}}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"get of a method-only member", {kJoin, DISPATCH_PROPERTYGET, {I4(3), I2(2), Str("a")}, {}},
         DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"put of a method-only member", {kRaise, DISPATCH_PROPERTYPUT, {I4(1)}, {DISPID_PROPERTYPUT}},
         DISP_E_MEMBERNOTFOUND, 0xFFFF},
        {"too few arguments", {kJoin, DISPATCH_METHOD, {I2(2), Str("a")}, {}}, DISP_E_BADPARAMCOUNT, 0xFFFF},
        {"too many arguments", {kJoin, DISPATCH_METHOD, {I4(4), I4(3), I2(2), Str("a")}, {}},
         DISP_E_BADPARAMCOUNT, 0xFFFF},
        {"put without the value", {kCell, DISPATCH_PROPERTYPUT, {Str("col"), I4(7)}, {}}, DISP_E_BADPARAMCOUNT,
         0xFFFF},
        {"last argument not a number", {kJoin, DISPATCH_METHOD, {Str("abc"), I2(2), Str("a")}, {}},
         DISP_E_TYPEMISMATCH, 0},
        {"middle argument not a number", {kJoin, DISPATCH_METHOD, {I4(3), Str("zz"), Str("a")}, {}},
         DISP_E_TYPEMISMATCH, 1},
        {"middle argument beyond a short", {kJoin, DISPATCH_METHOD, {I4(3), I4(70000), Str("a")}, {}},
         DISP_E_OVERFLOW, 1},
        {"named argument on a method", {kJoin, DISPATCH_METHOD, {I4(3), I2(2), Str("a")}, {5}},
         DISP_E_NONAMEDARGS, 0xFFFF},
        {"put value named otherwise", {kValue, DISPATCH_PROPERTYPUT, {I4(1)}, {0}}, DISP_E_NONAMEDARGS, 0xFFFF},
        {"more names than arguments", {kValue, DISPATCH_PROPERTYPUT, {}, {DISPID_PROPERTYPUT}}, E_INVALIDARG, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so each call works on its own copy of the arguments.
        RawOutcome out = Invoke(c.call);
        EXPECT_EQ(out.hr, c.expected);
        EXPECT_EQ(out.argErr, c.argErr);
        // A refused call must not leave anything in the caller's result.
        EXPECT_EQ(out.result.vt(), VT_EMPTY);
    }
    // Member, flags and arguments are valid here, so only the interface id can cause the refusal.
    // Invoke reserves that parameter, and it must be IID_NULL.
    EXPECT_EQ(Invoke({kValue, DISPATCH_PROPERTYGET, {}, {}}, IID_IDispatch).hr, DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchObjectTest, MemberFailuresBecomeDispatchExceptions) {
    struct Case {
        DISPID id;
        SCODE scode;
        const char* text;
    };
    // A DispatchError keeps its own SCODE. The std::runtime_error carries none, so E_FAIL stands
    // in and what() supplies the text.
    for (const Case& c : {Case{kRaise, kBadRow, "bad row"}, Case{kExplode, E_FAIL, "boom"}}) {
        SCOPED_TRACE(c.text);
        RawOutcome out = Invoke({c.id, DISPATCH_METHOD, {}, {}});
        // The return value is the same for both members; the cause is found only in the EXCEPINFO.
        EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(out.info.scode, c.scode);
        EXPECT_EQ(qy::BstrToUtf8(out.info.bstrDescription), c.text);
        // The source is the name Recorder passes to the DispatchObject constructor.
        EXPECT_EQ(qy::BstrToUtf8(out.info.bstrSource), "QYTest.Recorder");
        // The strings in a filled EXCEPINFO belong to the caller, so each round has to free its
        // own.
        qy::ClearExcepInfo(out.info);
    }
    // A caller that passes no EXCEPINFO still learns of the failure.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The result and argErr pointers are null as well, so the failure path must cope without all
    // three.
    EXPECT_EQ(static_cast<IDispatch*>(recorder_)->Invoke(kRaise, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                                                          nullptr, nullptr),
              DISP_E_EXCEPTION);
}

TEST_F(DispatchObjectTest, MethodWinsWhenACallerSendsBothMethodAndGet) {
    struct Case {
        WORD flags;
        const char* answer;
    };
    // Some automation clients cannot tell a method call from a property read and set both flags.
    // The first case covers that; the other two show that each handler is still reached by its own
    // flag.
    for (const Case& c : {Case{DISPATCH_METHOD | DISPATCH_PROPERTYGET, "method"}, Case{DISPATCH_PROPERTYGET, "get"},
                          Case{DISPATCH_METHOD, "method"}}) {
        RawOutcome out = Invoke({kBoth, c.flags, {}, {}});
        ASSERT_EQ(out.hr, S_OK);
        EXPECT_EQ(AsText(out.result.get()), c.answer);
    }
}

TEST_F(DispatchObjectTest, NamesResolveWithoutRegardToCase) {
    // GetIDsOfNames takes pointers to non-const characters, so the names live in strings whose
    // data() is writable and null-terminated.
    std::u16string join = u"jOIN", param = u"a", missing = u"Nothing";
    LPOLESTR one[] = {join.data()};
    // Zero is neither kJoin nor DISPID_UNKNOWN, so the checks below prove that the id was written.
    DISPID id = 0;
    EXPECT_EQ(recorder_->GetIDsOfNames(IID_NULL, one, 1, 0, &id), S_OK);
    EXPECT_EQ(id, kJoin);

    LPOLESTR unknown[] = {missing.data()};
    EXPECT_EQ(recorder_->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // The first name is the member and those after it are its parameters. Parameter names are not
    // resolved, so the call fails as a whole, yet ids[0] still receives the member's DISPID.
    LPOLESTR withParam[] = {join.data(), param.data()};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(recorder_->GetIDsOfNames(IID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kJoin);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(DispatchObjectTest, QueryInterfaceKeepsIdentityAndOffersExtras) {
    void* unknown = nullptr;
    void* dispatch = nullptr;
    void* extra = nullptr;
    // Starts non-null, so the check below proves that a refused query clears the pointer.
    void* other = &other;
    ASSERT_EQ(recorder_->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(recorder_->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(recorder_->QueryInterface(IID_IExtra, &extra), S_OK);
    // Clients compare IUnknown pointers to decide whether two references mean the same object.
    // Here IDispatch must share that pointer too.
    EXPECT_EQ(unknown, dispatch);
    // Casting from void* adjusts nothing, so this call works only if QueryInterface returned the
    // IExtra part itself.
    EXPECT_EQ(static_cast<IExtra*>(extra)->Answer(), 42);
    EXPECT_EQ(recorder_->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Three references handed out and the fixture's own: releasing ours leaves exactly the fixture's.
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IUnknown*>(dispatch)->Release();
    // The count stood at 4, one from the fixture and three from the queries. Two are gone already,
    // so this Release goes from 2 to 1.
    EXPECT_EQ(static_cast<IExtra*>(extra)->Release(), 1u);
}

TEST(DispatchObjectDefinition, AMemberDefinedTwiceIsAProgrammingError) {
    struct Twice : qy::DispatchObject<> {
        Twice() : DispatchObject("twice") {
            AddMethod(1, "One", [] {});
            AddMethod(1, "One", [] {});
        }
    };
    // The DISPIDs differ, but lookup ignores case, so "One" and "ONE" would compete for the same
    // name.
    struct SharedName : qy::DispatchObject<> {
        SharedName() : DispatchObject("shared") {
            AddMethod(1, "One", [] {});
            AddMethod(2, "ONE", [] {});
        }
    };
    // The throw comes out of the constructor, so new frees the memory itself and there is no
    // object to release.
    EXPECT_THROW((void)new Twice, std::logic_error);
    EXPECT_THROW((void)new SharedName, std::logic_error);
}

// ---- client side -------------------------------------------------------------------------------------------

// Records the frame of each Invoke and answers as scripted.
class FakeDispatch : public qy::DispatchObject<> {
public:
    FakeDispatch() : DispatchObject("fake") {}

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT*) override {
        lastId = member;
        lastFlags = flags;
        // Cleared on every call, so a test sees only the most recent frame.
        rgvarg.clear();
        for (UINT i = 0; i < params->cArgs; ++i) rgvarg.emplace_back(params->rgvarg[i]);
        // A frame without names gives an empty range, which also clears what an earlier put left
        // behind.
        named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
        // VariantCopy duplicates a string, so answer stays intact and can serve several calls. It
        // first clears its target, so result has to be an initialised VARIANT.
        if (result) VariantCopy(result, &answer.get());
        // Runs whatever reply is. A test that wants an exception must also set reply to
        // DISP_E_EXCEPTION.
        if (fillInfo && info) fillInfo(*info);
        return reply;
    }

    DISPID lastId = 0;
    WORD lastFlags = 0;
    std::vector<ComVariant> rgvarg;
    std::vector<DISPID> named;
    HRESULT reply = S_OK;
    ComVariant answer;
    // A plain function pointer, so only lambdas without captures can be assigned.
    void (*fillInfo)(EXCEPINFO&) = nullptr;
};

// Each test sets up fake_ first, then calls through driver_ and reads the recorded frame back from
// fake_. The fixture's own reference keeps that frame readable whatever the driver does with its
// reference.
class DispatchDriverTest : public ::testing::Test {
protected:
    DispatchDriverTest() : fake_(new FakeDispatch) {
        fake_->AddRef();  // one reference for the driver, one kept here
        // Attaching takes over a reference and adds none, which is why the AddRef has to come
        // first.
        driver_.AttachDispatch(fake_);
    }
    ~DispatchDriverTest() override {
        driver_.ReleaseDispatch();
        fake_->Release();
    }

    FakeDispatch* fake_;
    qy::DispatchDriver driver_;
};

TEST_F(DispatchDriverTest, MethodArgumentsAreReversedIntoRgvarg) {
    fake_->answer = Str("done");
    // SHORT{2} and LONG{3} are spelled out because the C++ type of each argument decides its
    // variant type.
    EXPECT_EQ(driver_.InvokeMethod<std::string>(0x60030008, "first", SHORT{2}, LONG{3}, 1.5, true), "done");
    EXPECT_EQ(fake_->lastId, 0x60030008);
    EXPECT_EQ(fake_->lastFlags, DISPATCH_METHOD);
    EXPECT_TRUE(fake_->named.empty());
    ASSERT_EQ(fake_->rgvarg.size(), 5u);
    // The declared order is string, short, long, double, bool; this is the same list backwards.
    const VARTYPE expected[] = {VT_BOOL, VT_R8, VT_I4, VT_I2, VT_BSTR};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(fake_->rgvarg[i].vt(), expected[i]) << "rgvarg[" << i << "]";
    // VARIANT_TRUE is -1, not 1, so a bool cannot simply be stored as a number.
    EXPECT_EQ(fake_->rgvarg[0].get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(fake_->rgvarg[2].get().lVal, 3);
    EXPECT_EQ(AsText(fake_->rgvarg[4].get()), "first");
}

TEST_F(DispatchDriverTest, ParameterisedPutSendsTheValueFirstNamedAsThePut) {
    // The value "device" is passed last and must land in rgvarg[0]. The parameters follow
    // reversed: "server" at 1 and false at 2.
    driver_.SetParamProperty(0x6803000C, false, std::string("server"), "device");
    EXPECT_EQ(fake_->lastFlags, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(fake_->named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    ASSERT_EQ(fake_->rgvarg.size(), 3u);
    EXPECT_EQ(AsText(fake_->rgvarg[0].get()), "device");
    EXPECT_EQ(AsText(fake_->rgvarg[1].get()), "server");
    ASSERT_EQ(fake_->rgvarg[2].vt(), VT_BOOL);
    EXPECT_EQ(fake_->rgvarg[2].get().boolVal, VARIANT_FALSE);

    // Even without parameters a put has to name its value, so one argument goes with one name.
    driver_.SetProperty(0x6803000E, LONG{250});
    EXPECT_EQ(fake_->named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    ASSERT_EQ(fake_->rgvarg.size(), 1u);
    EXPECT_EQ(fake_->rgvarg[0].get().lVal, 250);
}

TEST_F(DispatchDriverTest, PropertyGetConvertsTheResult) {
    // The server answers with a string although a long is wanted; the driver converts "42" to 42.
    fake_->answer = Str("42");
    EXPECT_EQ(driver_.GetProperty<LONG>(0x6803000E), 42);
    EXPECT_EQ(fake_->lastFlags, DISPATCH_PROPERTYGET);
    EXPECT_TRUE(fake_->rgvarg.empty());

    fake_->answer = Str("forty-two");
    // The call itself succeeds, as reply is still S_OK. The error comes from converting the
    // result.
    EXPECT_EQ(OleErrorOf([&] { driver_.GetProperty<LONG>(0x6803000E); }), DISP_E_TYPEMISMATCH);
}

TEST_F(DispatchDriverTest, FailuresThrowWithTheirCodes) {
    fake_->reply = DISP_E_EXCEPTION;
    // The strings are allocated as BSTRs because the receiver of an EXCEPINFO frees them.
    fake_->fillInfo = [](EXCEPINFO& info) {
        info.scode = static_cast<SCODE>(0x8004025Du);
        info.bstrDescription = qy::AllocBstr("row exists");
        info.bstrSource = qy::AllocBstr("fake");
    };
    try {
        driver_.SetParamProperty(0x68030000, true, "Rudlow");
        // Reached only if nothing was thrown. Without it a driver that ignores the failure would
        // pass the test.
        ADD_FAILURE() << "a dispatch exception must throw";
    } catch (const qy::DispatchException& e) {
        EXPECT_EQ(e.Scode(), static_cast<SCODE>(0x8004025Du));
        EXPECT_EQ(e.Description(), "row exists");
        EXPECT_EQ(e.Source(), "fake");
    }

    // The text may be filled in only when the caller asks for it.
    fake_->fillInfo = [](EXCEPINFO& info) {
        // Only the callback is set, so the code and text checked below can come only from the
        // driver calling it before it reads the structure.
        info.pfnDeferredFillIn = [](EXCEPINFO* late) {
            late->scode = E_ACCESSDENIED;
            late->bstrDescription = qy::AllocBstr("late text");
            return S_OK;
        };
    };
    try {
        driver_.InvokeMethod(1);
        ADD_FAILURE() << "a dispatch exception must throw";
    } catch (const qy::DispatchException& e) {
        EXPECT_EQ(e.Scode(), E_ACCESSDENIED);
        EXPECT_EQ(e.Description(), "late text");
    }

    // A failure other than DISP_E_EXCEPTION has no EXCEPINFO to consult, so the HRESULT itself
    // must be the code that is thrown.
    fake_->fillInfo = nullptr;
    fake_->reply = DISP_E_MEMBERNOTFOUND;
    EXPECT_EQ(OleErrorOf([&] { driver_.InvokeMethod(1); }), DISP_E_MEMBERNOTFOUND);
}

// With no object attached, a call must end in an OleException carrying E_POINTER and not in a call
// through a null pointer.
TEST(DispatchDriver, AnEmptyDriverRefusesCalls) {
    qy::DispatchDriver empty;
    EXPECT_FALSE(empty.IsBound());
    EXPECT_EQ(OleErrorOf([&] { empty.GetProperty<std::string>(1); }), E_POINTER);
}

}  // namespace
