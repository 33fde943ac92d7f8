// Query against a database of the test's own: the recordset it hands out (or none), a recordset call that
// fails with a DAO error, and what reaches the table, the counts and the error outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/hostforms/host_forms.h"
#include "bridges/orlemont/orlemont_query.h"
#include "platform/com/dao_recordset.h"
#include "platform/com/dispatch_object.h"
#include "platform/graphlonrt/graphlonrt_control.h"
#include "platform/moxl/moxl_contract.h"

namespace qy::orlemont {
namespace {

// MoveLast and FieldValue fail at two different stages: positioning in the recordset, and reading
// a cell out of it.
enum class Fails { Nothing, MoveLast, FieldValue };

// Rows of text fields; fails the chosen call with "No current record." (DAO 3021).
class FakeRecordset : public DispatchObject<IDaoRecordset> {
public:
    FakeRecordset(std::vector<std::vector<std::string>> rows, Fails fails)
        : DispatchObject("Test.Recordset"), rows_(std::move(rows)), fails_(fails) {}

    HRESULT MoveFirst() override { return Move(0); }
    HRESULT MoveNext() override { return Move(row_ + 1); }
    // With no rows the target is -1, which Move raises to 0, so an empty recordset stands at EOF
    // rather than before its first row.
    HRESULT MoveLast() override { return fails_ == Fails::MoveLast ? kNoCurrentRecord : Move(static_cast<LONG>(rows_.size()) - 1); }
    // EOF follows from the position alone: with two rows, MoveFirst and then two MoveNext calls
    // give row 2, which is no longer below the size.
    HRESULT get_EOF(VARIANT_BOOL* eof) override {
        *eof = row_ >= static_cast<LONG>(rows_.size()) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_RecordCount(LONG* count) override {
        *count = static_cast<LONG>(rows_.size());
        return S_OK;
    }
    // The width is taken from the first row, so a test should give rows of equal length. Without
    // rows there is nothing to measure and one column is reported.
    HRESULT get_FieldCount(SHORT* count) override {
        *count = rows_.empty() ? 1 : static_cast<SHORT>(rows_[0].size());
        return S_OK;
    }
    HRESULT GetFieldValue(LONG index, VARIANT* value) override {
        if (fails_ == Fails::FieldValue) return kNoCurrentRecord;
        value->vt = VT_BSTR;
        // Both at() calls throw on a position past the last row or field, so a wrong index shows
        // up as a failed test instead of a stray read.
        value->bstrVal = AllocBstr(rows_.at(static_cast<std::size_t>(row_)).at(static_cast<std::size_t>(index)));
        return S_OK;
    }
    // Refused, so cells can be had only one at a time through GetFieldValue, where a failure can
    // be injected.
    HRESULT GetRows(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Close() override {
        closed = true;
        return S_OK;
    }

    bool closed = false;

protected:
    // The cast picks the IDaoRecordset part of the object before the address becomes a void
    // pointer; after that its type is lost and no adjustment is possible.
    void* QueryExtraInterface(REFIID riid) override {
        return riid == IID_IDaoRecordset ? static_cast<IDaoRecordset*>(this) : nullptr;
    }

private:
    // The low 16 bits carry the DAO number: 0x0BCD is 3021, the code the failure test expects.
    static constexpr HRESULT kNoCurrentRecord = static_cast<HRESULT>(0x800A0BCDu);
    HRESULT Move(LONG row) {
        row_ = std::max<LONG>(row, 0);
        return S_OK;
    }
    std::vector<std::vector<std::string>> rows_;
    Fails fails_;
    LONG row_ = 0;
};

// Holds the recordset as a raw pointer, so a test must keep its own reference alive while the
// query runs. A null pointer makes the open call answer with no recordset.
class FakeManager : public DispatchObject<> {
public:
    explicit FakeManager(FakeRecordset* recordset) : DispatchObject("Test.Manager") {
        AddMethod(moxl::manager_dispid::kOpenRecordset, "OpenRecordset", [recordset](std::string, SHORT type) {
            // EXPECT records a wrong type without leaving the lambda, so the recordset is still
            // handed out and the rest of the test runs.
            EXPECT_EQ(type, 4);
            return ComPtr<IDispatch>(recordset);
        });
    }
};

class QueryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The refusal is set through a global function, not a fixture member, so it is put back
        // here or it could carry over into the next test.
        GnrtRefuseResizeAt(0);
        GnrtDisposeHandle(table_);
    }

    // The manager lives only for this call; a test judges the run by the return value, the
    // fixture's outputs and the recordset it kept.
    std::int32_t Run(FakeRecordset* recordset) {
        IManager manager;
        manager.AttachDispatch(new FakeManager(recordset));
        return RunQuery(manager, "SELECT", &rows_, &columns_, table_, {&code_, message_});
    }

    GnHandle table_ = AZNewHandle(0);
    // The outputs start with values that no expected result uses, so a test can tell an output
    // left alone from one that was written.
    std::int32_t rows_ = -1;
    std::int32_t columns_ = -1;
    std::int32_t code_ = -1;
    char message_[200] = "as it was";
};

TEST_F(QueryTest, WithoutRecordsetAnswers528AndLeavesTheMessage) {
    EXPECT_EQ(Run(nullptr), 0);
    EXPECT_EQ(code_, 528);
    EXPECT_STREQ(message_, "as it was");
    EXPECT_EQ(GnrtHandleSize(table_), 0);
}

TEST_F(QueryTest, ADaoFailureGivesItsNumberAndTextAndClosesTheRecordset) {
    for (Fails fails : {Fails::MoveLast, Fails::FieldValue}) {
        // Names the failing round by its enum value: 1 for MoveLast, 2 for FieldValue.
        SCOPED_TRACE(static_cast<int>(fails));
        ComPtr<FakeRecordset> recordset = ComPtr<FakeRecordset>::Adopt(new FakeRecordset({{"a"}}, fails));
        EXPECT_EQ(Run(recordset.Get()), 0);
        EXPECT_EQ(code_, 3021);
        EXPECT_STREQ(message_, "No current record.");
        EXPECT_TRUE(recordset->closed);
    }
}

TEST_F(QueryTest, TextsLongerThanACellKeepTheirFirst255Bytes) {
    const std::string longText(300, 'x');
    // The second text looks like a printf format and must arrive unchanged, which shows that cell
    // texts are copied as data. The empty cell gives the second row a text of length zero.
    ComPtr<FakeRecordset> recordset =
        ComPtr<FakeRecordset>::Adopt(new FakeRecordset({{longText, "%s%d%n"}, {"", "b"}}, Fails::Nothing));
    ASSERT_EQ(Run(recordset.Get()), 1);
    EXPECT_EQ(rows_, 2);
    EXPECT_EQ(columns_, 2);
    // ASSERT rather than EXPECT: the cell reads below rely on a table of this size.
    ASSERT_EQ(GnrtHandleSize(table_), 1036);
    EXPECT_EQ(bridges::TextTableCell(*table_, 0, 0), std::string(255, 'x'));
    EXPECT_EQ(bridges::TextTableCell(*table_, 0, 1), "%s%d%n");
    EXPECT_EQ(bridges::TextTableCell(*table_, 1, 1), "b");
    EXPECT_TRUE(recordset->closed);
    EXPECT_EQ(code_, -1) << "the error outputs are written only on failure";
}

TEST_F(QueryTest, ATableTheHostRefusesAnswers32835AndClosesTheRecordset) {
    ComPtr<FakeRecordset> recordset = ComPtr<FakeRecordset>::Adopt(new FakeRecordset({{"a"}}, Fails::Nothing));
    // Must come before Run, which does the resizing. This failure has a code but no DAO text, so
    // the message keeps its starting value.
    GnrtRefuseResizeAt(1);
    EXPECT_EQ(Run(recordset.Get()), 0);
    EXPECT_EQ(code_, 32835);
    EXPECT_STREQ(message_, "as it was");
    EXPECT_TRUE(recordset->closed);
}

}  // namespace
}  // namespace qy::orlemont
