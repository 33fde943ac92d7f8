// What the row exports ask of the configuration database, seen from the database's side: the members in
// their order, the keys in theirs, the VARIANT types written, the values left out, and nothing at all for
// a value refused before the row is selected. Also the VARIANT readings of GetItemRow, and the fatal end
// of an export that needs the host in a process that is not one.
#include "bridges/orlemont/tests/peer_objects.h"

#include <cmath>
#include <limits>

#include "platform/com/variant_values.h"

namespace qy::orlemont::test {
namespace {

using Calls = std::vector<std::string>;

// The rate is left out by value, the other four by their presence flags. The third case passes
// -0.0, which compares equal to 0.0, so no put of 68030006 is expected there either.
TEST_F(PeerObjects, SetItemRowWritesInOrderAndLeavesOutRateZeroAndWhatIsNotPresent) {
    auto set = Export<decltype(&SetItemRow)>("SetItemRow");
    const struct {
        const char* name;
        double rate;
        // In the order of the export's arguments, the second extra value ahead of the first: 1.5
        // goes to 6803000E and 2.5 to 6803000D.
        std::int32_t extra2Present, extra1Present, textPresent, bitsPresent;
        // The whole list is compared, so a put that is added, missing or moved fails the case. The
        // key put comes first because it selects the row that the later puts fill.
        Calls calls;
    } cases[] = {
        {"everything", 250.5, 1, 1, 1, 1,
         {"put 68030000 true 'Items' 'Dev' 'Level'", "put 68030007 '4:1'", "put 68030004 'VT_R8'", "put 68030002 true",
          "put 68030006 r8:250.5", "put 68030005 i2:2", "put 6803000E r8:1.5", "put 6803000D r8:2.5",
          "put 6803000C 'note'", "put 6803000B i4:12", "put 68030009 'Dev'", "put 6803000F 'Items'"}},
        {"rate 0.0, nothing present", 0.0, 0, 0, 0, 0,
         {"put 68030000 true 'Items' 'Dev' 'Level'", "put 68030007 '4:1'", "put 68030004 'VT_R8'", "put 68030002 true",
          "put 68030005 i2:2", "put 68030009 'Dev'", "put 6803000F 'Items'"}},
        {"only the second extra value and the bit count", -0.0, 1, 0, 0, 1,
         {"put 68030000 true 'Items' 'Dev' 'Level'", "put 68030007 '4:1'", "put 68030004 'VT_R8'", "put 68030002 true",
          "put 68030005 i2:2", "put 6803000E r8:1.5", "put 6803000B i4:12", "put 68030009 'Dev'", "put 6803000F 'Items'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set("Level", "4:1", "VT_R8", 1, c.rate, 2, 1.5, c.extra2Present, 2.5, c.extra1Present, "note",
                      c.textPresent, 12, c.bitsPresent, "Dev", "Items", &code_, message_),
                  1)
            << message_;
        // Calls also empties the recorder, so each case is compared with its own calls alone.
        EXPECT_EQ(items_->Calls(), c.calls);
    }
}

// The rate is a double on the export's side and a 32-bit integer on the database's side. The
// fraction is cut, not rounded: 250.9 is written as 250.
TEST_F(PeerObjects, SetDeviceRowWritesTheRateTruncatedOrNothing) {
    auto set = Export<decltype(&SetDeviceRow)>("SetDeviceRow");
    const Calls written{"put 6803000C true 'Srv' 'PLC'", "put 6803000B 'RTU'", "put 68030010 true",
                        "put 6803000F false", "put 6803000E i4:250", "put 6803000D '05'", "put 68030011 'Srv'"};
    EXPECT_EQ(set("PLC", "RTU", 1, 0, 250.9, "05", "Srv", &code_, message_), 1);
    EXPECT_EQ(devices_->Calls(), written);
    // Values with no 32-bit result: not a number, one above the largest (2147483647), one below
    // the smallest (-2147483648), and infinity.
    for (double refused : {std::nan(""), 2147483648.0, -2147483649.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(refused);
        // Reset so that each refusal has to store its own code and cannot pass on the one left by
        // the value before.
        code_ = -1;
        EXPECT_EQ(set("PLC", "RTU", 1, 0, refused, "05", "Srv", &code_, message_), 0);
        // DISP_E_OVERFLOW.
        EXPECT_EQ(static_cast<std::uint32_t>(code_), 0x8002000Au);
        // Not even the key put is made, so the range check has to stay ahead of the selection.
        EXPECT_EQ(devices_->Calls(), Calls{}) << "nothing written";
    }
    // Below the smallest 32-bit integer as a double, yet cutting the fraction gives -2147483648,
    // which fits. A range check made on the uncut value would wrongly refuse it.
    EXPECT_EQ(set("PLC", "RTU", 1, 0, -2147483648.9, "05", "Srv", &code_, message_), 1);
    // The rate is the fifth put of the row. at() raises if fewer calls were recorded, where
    // indexing would read past the end.
    EXPECT_EQ(devices_->Calls().at(4), "put 6803000E i4:-2147483648");
}

TEST_F(PeerObjects, NullInputsAreRefusedBeforeAnyCallAndNullOutputsLeftAlone) {
    auto setProxy = Export<decltype(&SetProxyRow)>("SetProxyRow");
    EXPECT_EQ(setProxy("Tank", "a", nullptr, "c", &code_, message_), 0);
    // E_POINTER, for a null in the middle of the arguments.
    EXPECT_EQ(static_cast<std::uint32_t>(code_), 0x80004003u);
    EXPECT_EQ(proxies_->Calls(), Calls{});
    EXPECT_EQ(setProxy(nullptr, "a", "b", "c", nullptr, nullptr), 0) << "no error outputs to write";

    auto getProxy = Export<decltype(&GetProxyRow)>("GetProxyRow");
    // The member answers with the key last selected, so the text read back shows that the row was
    // selected before the read.
    proxies_->EchoSelected(moxl::gelwick_dispid::kText2);
    char text2[kOrlemontTextCapacity] = "?";
    EXPECT_EQ(getProxy("Tank", nullptr, text2, nullptr, nullptr, nullptr), 1);
    // The inner quotes come from the recorder, which keeps the key in its displayed form. The null
    // outputs beside text2 must not keep it from being filled.
    EXPECT_STREQ(text2, "'Tank'");
}

// Rate, text and bit count are answered in types other than those SetItemRow writes, and the
// second extra value is not answered at all. The row must still succeed.
TEST_F(PeerObjects, GetItemRowReadsOnlyTheVariantTypesItExpects) {
    items_->Answer(moxl::items_dispid::kRate, LongVariant(500));
    items_->Answer(moxl::items_dispid::kExtraValue1, RealVariant(4.25));
    items_->Answer(moxl::items_dispid::kExtraText, LongVariant(3));
    items_->Answer(moxl::items_dispid::kBitCount, RealVariant(8.0));
    // Built by hand as a 16-bit integer, the type SetItemRow writes for this member.
    ComVariant access2;
    access2.get().vt = VT_I2;
    access2.get().iVal = 2;
    items_->Answer(moxl::items_dispid::kAccess, access2);
    auto get = Export<decltype(&GetItemRow)>("GetItemRow");
    char address[kOrlemontTextCapacity] = "?", type[kOrlemontTextCapacity] = "?", text[kOrlemontTextCapacity] = "?";
    // Starting at -1 tells an output that was never written from one set to 0.
    std::int32_t flag = -1, extra2Present = -1, extra1Present = -1, textPresent = -1, bits = -1, bitsPresent = -1;
    double rate = -1, extra2 = -1, extra1 = -1;
    std::int16_t access = -1;
    ASSERT_EQ(get("Level", address, type, &flag, &rate, &access, &extra2, &extra2Present, &extra1, &extra1Present, text,
                  &textPresent, &bits, &bitsPresent, "Dev", "Items", &code_, message_),
              1)
        << message_;
    EXPECT_EQ(rate, 0.0) << "a rate that is not a double";
    EXPECT_EQ(access, 2);
    EXPECT_EQ(extra2, -1);
    // Still -1: for the unanswered second extra value neither the value nor its flag is written.
    // The bit count below differs, as its value is left alone but its flag becomes 0.
    EXPECT_EQ(extra2Present, -1);
    EXPECT_EQ(extra1, 4.25);
    EXPECT_EQ(extra1Present, 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(textPresent, 0);
    EXPECT_EQ(bits, -1);
    EXPECT_EQ(bitsPresent, 0);
    // A value of an unexpected type does not end the reading: all nine gets follow the key put.
    // The key put carries false here, where SetItemRow sends true.
    const Calls reads{"put 68030000 false 'Items' 'Dev' 'Level'", "get 68030007", "get 68030004", "get 68030002",
                      "get 68030006", "get 68030005", "get 6803000E", "get 6803000D", "get 6803000C", "get 6803000B"};
    EXPECT_EQ(items_->Calls(), reads);
}

// Each delete is a single method call with the full key, outermost name first, and no selection
// before it.
TEST_F(PeerObjects, DeletesTakeTheServerFirst) {
    const struct {
        const char* name;
        // Held as a function so that the export runs inside the loop, under its case's trace, and
        // not while the table is built.
        std::function<std::int32_t()> run;
        Recorder* peer;
        std::string call;
    } cases[] = {
        {"server", [&] { return Export<decltype(&DeleteServerRow)>("DeleteServerRow")("Srv", &code_, message_); }, servers_,
         "call 60030008 'Srv'"},
        {"device", [&] { return Export<decltype(&DeleteDeviceRow)>("DeleteDeviceRow")("Srv", "PLC", &code_, message_); },
         devices_, "call 60030015 'Srv' 'PLC'"},
        {"item", [&] { return Export<decltype(&DeleteItemRow)>("DeleteItemRow")("Srv", "PLC", "Tag", &code_, message_); },
         items_, "call 60030012 'Srv' 'PLC' 'Tag'"},
        {"proxy", [&] { return Export<decltype(&DeleteProxyRow)>("DeleteProxyRow")("Tank", &code_, message_); }, proxies_,
         "call 60030005 'Tank'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(c.peer->Calls(), Calls{c.call});
    }
}

TEST_F(PeerObjects, AnExportThatNeedsTheHostEndsAProcessThatIsNone) {
    // This style starts the test program anew for the child instead of only forking, so the child
    // runs SetUp itself and has its own recorders and library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::uint8_t* block = nullptr;
    auto active = Export<decltype(&GetActiveMOXL)>("GetActiveMOXL");
    // The call happens in the child, so block stays null here. The pattern is matched against the
    // child's error output, with the dots escaped to match literally.
    EXPECT_EXIT(active(&block), ::testing::ExitedWithCode(1),
                "Fatal Error: GRAPHLON\\.LIB was not called from a Graphlon process\\.");
}

}  // namespace
}  // namespace qy::orlemont::test
