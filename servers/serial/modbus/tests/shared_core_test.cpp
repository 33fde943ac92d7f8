// The Modbus core in a shared library without the serial line (shared_core_probe.cpp): it loads with every
// symbol bound, and its item set-up and reply check answer there as they do in the servers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace {

class SharedCore : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(QY_MODBUS_SHARED_CORE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    template <class F>
    F* Entry(const char* name) {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }

    void* handle_ = nullptr;
};

TEST_F(SharedCore, LoadsBoundAndAnswersAsTheCore) {
    auto* parse = Entry<DWORD(const char*, VARTYPE, DWORD)>("ModbusCoreParse");
    auto* reply = Entry<DWORD(const BYTE*, std::size_t)>("ModbusCoreReplyBody");
    auto* batch = Entry<const char*()>("ModbusCoreBatchTaskType");
    ASSERT_NE(parse, nullptr);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(std::string(batch()).find("CModbusBatchReadTask"), std::string::npos);

    struct ItemRow {
        const char* text;
        VARTYPE vt;
        DWORD count;
        DWORD status;
    } items[] = {
        {"4:100", 18 /* VT_UI2 */, 10, 0},
        {"4:100", 18, 126, 32899},  // 252 bytes over the 250-byte limit
        {"7:100", 18, 1, 32901},
        {"0:3", 11 /* VT_BOOL */, 2, 32896},
    };
    for (const ItemRow& row : items) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse(row.text, row.vt, row.count), row.status);
    }

    struct ReplyRow {
        std::vector<BYTE> body;
        DWORD status;
    } replies[] = {
        {{0x03, 0x04, 0x00, 0x0A, 0x01, 0x02}, 0},
        {{0x83, 0x02}, 32906},
        {{0x03, 0x02, 0x00, 0x0A}, 32826},
    };
    for (const ReplyRow& row : replies) {
        EXPECT_EQ(reply(row.body.data(), row.body.size()), row.status);
    }
}

}  // namespace
