// A server whose profile asks for the colon form reads its generic-resource row that way, under its own
// resource type; a server of the keyed form does not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/managers/comm_rs232_mgr.h"
#include "framework/configload/configdb/attach_dispatch.h"
#include "framework/configload/configdb/igeneric_resource.h"
#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/moxl/tests/moxl_fixture.h"
#include "tests/serialkit/pty_pair.h"

namespace qy {
namespace {

using moxl::testing::Text;

// Builds a CCommRS232Mgr from a generic-resource row and checks the line settings it ends up with.
// A test stores a row with PutGeneric, then Build constructs the manager while hooks with the
// wanted settings form are active, and the outcome is either compared in ExpectLine or expected as
// a failure status. The row must be written before Build, because the constructor reads it. The
// port in the text is the slave end of a pseudo-terminal owned by the fixture.
class ProfileHooks : public ServerHooks {
public:
    ProfileHooks(const char* name, SerialSettingsForm form) {
        profile_.name = name;
        profile_.revision = FrameworkRevision::Older;
        profile_.serialSettings = form;
    }
    const ServerProfile& Profile() const override { return profile_; }

private:
    ServerProfile profile_;
};

struct Line {
    int baudRate, parity, dataBits, stopBits;
    DWORD timeout;
};

class SerialColonForm : public moxl::testing::MoxlTest {
protected:
    // The manager is destroyed first, while the base fixture and the pseudo-terminal behind its
    // port still exist.
    void TearDown() override {
        manager_.reset();
        MoxlTest::TearDown();
    }

    // A failed ASSERT_TRUE leaves only this helper, not the test that called it. In each test here
    // type equals the name in the hooks' profile.
    static void PutGeneric(const std::string& resource, const std::string& type, const std::string& text) {
        IGenericResource row;
        ASSERT_TRUE(AttachDispatchByProgID("QYMOXL.IGenericResource", row));
        row.Select(TRUE, resource, type);
        row.SetSettings(Text(text).get());
    }

    // The hooks are installed only while the manager is constructed. If the constructor throws,
    // GuardStatus turns the exception into the returned status and the assignment is not reached,
    // so manager_ keeps what it held before.
    DWORD Build(ServerHooks& hooks, const std::string& resource) {
        ScopedServerHooks installed(hooks);
        return GuardStatus([&] {
            manager_ = std::make_unique<CCommRS232Mgr>(resource);
            return status::kSuccess;
        });
    }

    void ExpectLine(Line line) {
        ASSERT_TRUE(manager_);
        EXPECT_EQ(manager_->GetPortName(), pty_.slavePath());
        EXPECT_EQ(manager_->GetBaudRate(), line.baudRate);
        EXPECT_EQ(manager_->GetParity(), line.parity);
        EXPECT_EQ(manager_->GetDataBits(), line.dataBits);
        EXPECT_EQ(manager_->GetStopBits(), line.stopBits);
        EXPECT_EQ(manager_->GetTimeout(), line.timeout);
    }

    ProfileHooks torwick_{"Torwick", SerialSettingsForm::Colon};
    serialkit::PtyPair pty_;
    std::unique_ptr<CCommRS232Mgr> manager_;
};

TEST_F(SerialColonForm, TheColonTextSetsTheLineAndKeepsTheDefaultTimeout) {
    PutGeneric("RES1", "Torwick", pty_.slavePath() + ":19200:Even:7:2");
    ASSERT_EQ(Build(torwick_, "RES1"), status::kSuccess);
    ExpectLine({19200, EVENPARITY, 7, TWOSTOPBITS, CCommRS232Mgr::kDefaultTimeout});
}

TEST_F(SerialColonForm, MissingFieldsAtTheEndKeepTheirDefaults) {
    PutGeneric("RES1", "Torwick", pty_.slavePath() + ":4800");
    ASSERT_EQ(Build(torwick_, "RES1"), status::kSuccess);
    // The text ends after the baud rate, so parity, data bits and stop bits fall back to none, 8
    // and one.
    ExpectLine({4800, NOPARITY, 8, ONESTOPBIT, CCommRS232Mgr::kDefaultTimeout});
}

TEST_F(SerialColonForm, RefusedTextsFailTheSetUp) {
    // Same profile name as torwick_, so only the settings form differs. The text below is the one
    // the first test reads successfully in the colon form.
    ProfileHooks keyed{"Torwick", SerialSettingsForm::Keyed};
    PutGeneric("RES1", "Torwick", pty_.slavePath() + ":19200:Even:7:2");
    EXPECT_EQ(Build(keyed, "RES1"), status::kNetworkConnectionFailed) << "read as keyed: no port";
    PutGeneric("RES2", "Torwick", std::string(CCommRS232Mgr::kMaxPortText + 1, 'P') + ":9600:None:8:0");
    EXPECT_EQ(Build(torwick_, "RES2"), status::kNetworkConnectionFailed) << "over-long port";
    PutGeneric("RES3", "Torwick", pty_.slavePath() + ":-9600:None:8:0");
    EXPECT_EQ(Build(torwick_, "RES3"), status::kNetworkConnectionFailed) << "a baud rate no line has";
}

}  // namespace
}  // namespace qy
