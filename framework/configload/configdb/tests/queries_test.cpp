// The queries the device servers and the configuration libraries run, read as they read them: fields by
// position with their kinds, rows counted by walking and fetched with GetRows, an empty result at its end,
// and caller text that tries to do more than one read-only query.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "framework/configload/configdb/cdb_recordset.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/configload/configdb/imanager.h"
#include "framework/configload/configdb/iserial.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "platform/moxl/moxl_error.h"
#include "platform/moxl/tests/moxl_fixture.h"

namespace qy::moxl::testing {
namespace {

// Starts each test with three devices and three items, two of each under TORWICK and one under
// Rudlow, so that a filter by server has something to leave out. Rows are written through the row
// wrappers and read back through the manager's recordsets.
class QueriesTest : public MoxlTest {
protected:
    void SetUp() override {
        MoxlTest::SetUp();
        // The added reference is for the wrapper, which releases what it holds; manager_ keeps its
        // own.
        manager_.Dispatch()->AddRef();
        manager.AttachDispatch(manager_.Dispatch());
        // A failed ASSERT here ends SetUp, and the test body is then skipped.
        ASSERT_TRUE(AttachDispatchByProgID(kDevicesProgId, devices));
        ASSERT_TRUE(AttachDispatchByProgID(kItemsProgId, items));
        // Written as the Torwick configuration library writes them; the server reads them as "Torwick".
        AddDevice("TORWICK", "PLC1", "05", "COM1", Text("2:1000"));
        // The apostrophe in the name forces queries to escape it, and the byte array covers the
        // form that older rows hold.
        AddDevice("TORWICK", "O'Brien", "7", "COM2", ByteArray({'2', ':', '9'}));
        AddDevice("Rudlow", "Other", "1", "COM9", Text(""));
        AddItem("TORWICK", "PLC1", "Tank", "40001", true, 250.0, 4, 2);
        AddItem("TORWICK", "O'Brien", "Valve", "00010", false, 1000.0, 1, 0);
        AddItem("Rudlow", "Other", "Level", "30001", true, 500.0, 1, 0);
    }

    void AddDevice(const char* server, const char* name, const char* address, const char* resource,
                   const ComVariant& settings) {
        // Creates the row and leaves it selected, so the puts below land on it.
        devices.Select(TRUE, server, name);
        devices.SetProtocol("RTU");
        devices.SetAddress(address);
        devices.SetCommResource(resource);
        devices.SetSettings(settings.get());
    }
    void AddItem(const char* server, const char* device, const char* name, const char* address, bool onChange,
                 double rate, LONG count, SHORT access) {
        items.Select(TRUE, server, device, name);
        items.SetNativeDataType("VT_UI2");
        items.SetAddress(address);
        items.SetOnDataChange(onChange ? TRUE : FALSE);
        // The temporary lives until the end of the full statement, so the VARIANT reference stays
        // valid during the call.
        items.SetRate(R8(rate).get());
        items.SetCount(I4(count).get());
        items.SetAccess(access);
    }
    CdbRecordset Query(const std::string& sql, SHORT type) {
        CdbRecordset rows;
        // ASSERT cannot be used in a function that returns a value. After a failure here the
        // reader holds nothing, and its first read throws.
        EXPECT_TRUE(rows.Attach(manager.OpenRecordset(sql, type))) << sql;
        return rows;
    }
    // The current row's fields at the given positions.
    static std::vector<std::string> Fields(CdbRecordset& rows, std::initializer_list<LONG> positions) {
        std::vector<std::string> shown;
        // Show puts the kind before the value, as in "BSTR:RTU", so comparing the texts checks
        // both.
        for (LONG position : positions) shown.push_back(Show(rows.GetField(position)));
        return shown;
    }
    // Counts the rows by walking them, goes back to the first and fetches them all, as the list exports do.
    static ComVariant WalkAndFetch(CdbRecordset& rows) {
        LONG count = 0;
        rows.MoveFirst();
        while (!rows.GetEOF()) {
            ++count;
            rows.MoveNext();
        }
        // GetRows starts at the current row, so the cursor has to leave the end that the walk
        // reached.
        rows.MoveFirst();
        return rows.GetRows(count);
    }
    // Element (field, row) of a GetRows array.
    static std::string Element(const ComVariant& rows, LONG field, LONG row) {
        // SafeArrayGetElement takes the leftmost dimension first: field, then row. An index
        // outside the bounds fails and shows as "missing".
        const LONG indices[2] = {field, row};
        ComVariant element;
        if (FAILED(SafeArrayGetElement(rows.get().parray, indices, element.Receive()))) return "missing";
        return Show(element);
    }
    static LONG RowCountOf(const ComVariant& rows) {
        // Rows are the second dimension, counted from 0: an upper bound of 1 means two rows and -1
        // means none. If the call fails, -2 stays and the result is -1, which no expected count
        // equals.
        LONG upper = -2;
        SafeArrayGetUBound(rows.get().parray, 2, &upper);
        return upper + 1;
    }

    IManager manager;
    IVEXADevices devices;
    IVEXAItems items;
};

TEST_F(QueriesTest, DeviceRowsAtTheirPositions) {
    // Finds the rows stored as "TORWICK", so the comparison has to ignore case.
    CdbRecordset rows = Query("SELECT * FROM Devices WHERE Server = 'Torwick'", 2);
    rows.MoveFirst();
    std::vector<std::vector<std::string>> seen;
    while (!rows.GetEOF()) {
        // Name, protocol, address, resource and settings by column position; a change in the
        // table's column order breaks readers that count on these.
        seen.push_back(Fields(rows, {0, 2, 3, 7, 8}));
        rows.MoveNext();
    }
    rows.Close();
    std::sort(seen.begin(), seen.end());  // a query without ORDER BY promises no order
    // In sorted order O'Brien precedes PLC1. Bytes 32 3A 39 are the text "2:9" still as an array,
    // and "05" keeps its leading zero because addresses are text.
    const std::vector<std::vector<std::string>> expected = {
        {"BSTR:O'Brien", "BSTR:RTU", "BSTR:7", "BSTR:COM2", "UI1[]:32 3A 39"},
        {"BSTR:PLC1", "BSTR:RTU", "BSTR:05", "BSTR:COM1", "BSTR:2:1000"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(QueriesTest, ItemRowsAtTheirPositions) {
    CdbRecordset rows = Query("SELECT * FROM Items WHERE Server = 'Torwick'", 2);
    rows.MoveFirst();
    std::vector<std::vector<std::string>> seen;
    while (!rows.GetEOF()) {
        // Name, device, native type, address, on-change flag, rate, count and access, in that
        // order.
        seen.push_back(Fields(rows, {0, 1, 3, 5, 7, 8, 9, 10}));
        rows.MoveNext();
    }
    std::sort(seen.begin(), seen.end());
    // BOOL:-1 is VARIANT_TRUE. The rate comes back as R8 and the count as I4, the kinds AddItem
    // stored.
    const std::vector<std::vector<std::string>> expected = {
        {"BSTR:Tank", "BSTR:PLC1", "BSTR:VT_UI2", "BSTR:40001", "BOOL:-1", "R8:250", "I4:4", "I2:2"},
        {"BSTR:Valve", "BSTR:O'Brien", "BSTR:VT_UI2", "BSTR:00010", "BOOL:0", "R8:1000", "I4:1", "I2:0"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(QueriesTest, ListQueriesFetchFieldByRowArrays) {
    IGenericResource resources;
    ASSERT_TRUE(AttachDispatchByProgID(kGenericResourceProgId, resources));
    // Two server types, so the resource query below must return one row and leave out the other.
    resources.Select(TRUE, "COM1", "TORWICK");
    resources.Select(TRUE, "COM5", "Rudlow");
    ISerial serial;
    ASSERT_TRUE(AttachDispatchByProgID(kSerialProgId, serial));
    serial.Select(TRUE, "COM7");

    CdbRecordset devicesList = Query("SELECT [device name] FROM [devices] WHERE [server] = 'Torwick'", 4);
    const ComVariant deviceRows = WalkAndFetch(devicesList);
    ASSERT_EQ(deviceRows.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(SafeArrayGetDim(deviceRows.get().parray), 2u);
    EXPECT_EQ(RowCountOf(deviceRows), 2);
    // Without ORDER BY either device may come first, so the names are sorted before comparing.
    std::vector<std::string> names = {Element(deviceRows, 0, 0), Element(deviceRows, 0, 1)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BSTR:O'Brien", "BSTR:PLC1"}));
    EXPECT_EQ(Element(deviceRows, 1, 0), "missing") << "one field only";

    // The device name as the list export splices it in: every apostrophe doubled.
    CdbRecordset itemList = Query(
        "SELECT [item name],[address],[native data type],[count],[on data change],[rate] FROM [items] "
        "WHERE [server] = 'Torwick' AND [device] = 'O''Brien'",
        4);
    const ComVariant itemRows = WalkAndFetch(itemList);
    ASSERT_EQ(RowCountOf(itemRows), 1);
    std::vector<std::string> fields;
    // Fields follow the select list and not the table: here count is field 3 and rate is field 5.
    for (LONG field = 0; field < 6; ++field) fields.push_back(Element(itemRows, field, 0));
    EXPECT_EQ(fields, (std::vector<std::string>{"BSTR:Valve", "BSTR:00010", "BSTR:VT_UI2", "I4:1", "BOOL:0",
                                                "R8:1000"}));

    CdbRecordset resourceList = Query("SELECT [resource name] FROM [generic resources] WHERE [type] = 'Torwick'", 4);
    const ComVariant resourceRows = WalkAndFetch(resourceList);
    ASSERT_EQ(RowCountOf(resourceRows), 1);
    EXPECT_EQ(Element(resourceRows, 0, 0), "BSTR:COM1");

    // This query has no server filter; the single row is the one created above.
    CdbRecordset serialList = Query("SELECT [resource name] FROM [serial]", 4);
    const ComVariant serialRows = WalkAndFetch(serialList);
    ASSERT_EQ(RowCountOf(serialRows), 1);
    EXPECT_EQ(Element(serialRows, 0, 0), "BSTR:COM7");
}

TEST_F(QueriesTest, EmptyResultSitsAtItsEnd) {
    CdbRecordset rows = Query("SELECT * FROM Devices WHERE Server = 'Nobody'", 2);
    EXPECT_TRUE(rows.GetEOF());
    EXPECT_EQ(rows.GetRecordCount(), 0);
    // Neither move may throw on an empty result, so a reader can call MoveFirst before it tests
    // for the end.
    rows.MoveFirst();
    rows.MoveLast();
    EXPECT_TRUE(rows.GetEOF());
    // Even without rows the result is a two-dimensional array; its row dimension has the upper
    // bound -1, hence a count of 0.
    const ComVariant none = rows.GetRows(10);
    ASSERT_EQ(none.vt(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(RowCountOf(none), 0);
    // Columns are known without a row: nine of them, positions 0 to 8.
    EXPECT_EQ(rows.GetFieldCount(), 9);
}

TEST_F(QueriesTest, RecordsetFailuresCarryTheirDaoNumbers) {
    CdbRecordset rows = Query("SELECT [device name], [address] FROM devices WHERE server = 'Rudlow'", 4);
    // Gives the low word of the error, or 0 when the call succeeds; an exception of another type
    // escapes and fails the test.
    const auto number = [&](const std::function<void()>& call) -> int {
        try {
            call();
        } catch (const CdbException& e) {
            return e.Number();
        }
        return 0;
    };
    // The query has fields 0 and 1, so 2 is the first index past the end. 3265 is 0x0CC1, item not
    // found.
    EXPECT_EQ(number([&] { rows.GetField(2); }), 3265);
    EXPECT_EQ(number([&] { rows.GetField(-1); }), 3265);
    rows.MoveLast();
    EXPECT_EQ(Show(rows.GetField(1)), "BSTR:1");
    // Stepping off the last row is allowed and reaches the end; the reads and moves after it fail
    // with 3021 (0x0BCD), no current record.
    rows.MoveNext();
    EXPECT_EQ(number([&] { rows.GetField(0); }), 3021);
    EXPECT_EQ(number([&] { rows.MoveNext(); }), 3021);
    // The cursor is still past the end, yet the bad count is what gets reported.
    EXPECT_EQ(number([&] { rows.GetRows(-1); }), 0x0057) << "E_INVALIDARG";
    rows.MoveFirst();
    const ComVariant fetched = rows.GetRows(5);
    EXPECT_EQ(RowCountOf(fetched), 1);
    EXPECT_TRUE(rows.GetEOF()) << "GetRows moves past the rows it returns";

    // The same object late-bound, then closed.
    qy::ComPtr<IDispatch> late = manager.OpenRecordset("SELECT 1, 'two'", 4);
    DispatchDriver driver;
    // The driver gets its own reference, because late is used again below.
    late->AddRef();
    driver.AttachDispatch(late.Get());
    EXPECT_EQ(driver.GetProperty<LONG>(5), 1);  // RecordCount
    EXPECT_EQ(driver.GetProperty<SHORT>(6), 2); // FieldCount
    // 8204 is 8192 (VT_ARRAY) + 12 (VT_VARIANT). The call fetches the only row, which is why the
    // end is reached on the next line.
    EXPECT_EQ(Show(driver.InvokeMethod<ComVariant>(8, LONG{1})), "vt=8204") << "GetRows: VT_ARRAY | VT_VARIANT";
    EXPECT_TRUE(driver.GetProperty<bool>(4));  // EOF
    driver.InvokeMethod(9);                    // Close
    CdbRecordset closed;
    // Attach still succeeds on the closed object, since it just asks for the interface; the first
    // read then reports 3420.
    ASSERT_TRUE(closed.Attach(late));
    EXPECT_EQ(number([&] { closed.GetEOF(); }), 3420);
}

TEST_F(QueriesTest, TextThatIsMoreThanOneReadOnlyQueryIsRefusedAndChangesNothing) {
    // Spliced between quotes, the first apostrophe ends the string, the DELETE becomes a second
    // statement, and -- comments out the closing quote.
    const std::string injected = "x'; DELETE FROM devices; --";  // a device name spliced in unescaped
    const std::string refused[] = {
        "SELECT [device name] FROM [devices] WHERE [server] = '" + injected + "'",
        "SELECT 1; UPDATE items SET address = ''",
        "DELETE FROM devices",
        "COMMIT",
    };
    // An open transaction gives the COMMIT in the list something to end if it were let through.
    manager.BeginTrans();
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(FailureOf([&] { manager.OpenRecordset(sql, 4); }), kStatementRefused);
    }
    manager.CommitTrans();  // the refused COMMIT did not end the transaction
    // Each seeded address is non-empty, so a deleted row or a cleared address would bring a count
    // below 3. Checked after the commit, when any change would have been kept.
    EXPECT_EQ(FileProbe(path_).Column("SELECT count(*) FROM devices WHERE address <> ''"),
              std::vector<std::string>{"3"});
    EXPECT_EQ(FileProbe(path_).Column("SELECT count(*) FROM items WHERE address <> ''"),
              std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace qy::moxl::testing
