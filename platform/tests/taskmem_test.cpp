// Task memory is one allocator per process: what one library allocates another frees. The two test
// libraries are loaded the way a host loads a device server; under AddressSanitizer a block freed through a
// different allocator, freed twice or leaked would fail the run.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/oleauto.h"

namespace {

// The fixture opens both test libraries before each test, and the tests look up entry points by
// name and pass blocks or strings made by one library to the other. Function pointers from Get are
// valid only while their Library lives, which the fixture ensures by closing both after the test
// body. The last test needs no library and checks the allocator's edge sizes directly.
class Library {
public:
    // RTLD_NOW resolves function symbols at load, so an unresolved allocator call fails here.
    // RTLD_LOCAL keeps the exports out of global lookup, so they are reached through the handle.
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    template <typename Fn>
    Fn* Get(const char* name) const {
        // Fn is the caller's claim about the signature; nothing checks it. An absent name gives
        // null.
        return reinterpret_cast<Fn*>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

std::string LibraryOf(void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

class TaskMemAcrossLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(allocating_.Loaded()) << dlerror();
        ASSERT_TRUE(freeing_.Loaded()) << dlerror();
    }

    Library allocating_{QY_TASKMEM_ALLOCATING};
    Library freeing_{QY_TASKMEM_FREEING};
};

TEST_F(TaskMemAcrossLibraries, BothLibrariesBindThePlatformAllocator) {
    auto* allocatorSeen = allocating_.Get<void*()>("qy_test_allocator_seen");
    auto* freeSeen = freeing_.Get<void*()>("qy_test_free_seen");
    ASSERT_NE(allocatorSeen, nullptr);
    ASSERT_NE(freeSeen, nullptr);
    EXPECT_EQ(allocatorSeen(), reinterpret_cast<void*>(&CoTaskMemAlloc));
    EXPECT_EQ(freeSeen(), reinterpret_cast<void*>(&CoTaskMemFree));
    // Searching for a substring accepts any directory before the name.
    EXPECT_NE(LibraryOf(allocatorSeen()).find("libqyplatform.so"), std::string::npos) << LibraryOf(allocatorSeen());
}

TEST_F(TaskMemAcrossLibraries, BlockAllocatedInOneIsGrownAndFreedInTheOther) {
    auto* alloc = allocating_.Get<void*(std::size_t, unsigned char)>("qy_test_alloc_block");
    auto* grow = freeing_.Get<void*(void*, std::size_t)>("qy_test_grow_block");
    auto* release = freeing_.Get<void(void*)>("qy_test_free_block");
    ASSERT_TRUE(alloc && grow && release);

    void* block = alloc(64, 0xA5);
    ASSERT_NE(block, nullptr);
    block = grow(block, 4096);
    ASSERT_NE(block, nullptr);
    // Only the first 64 bytes are compared, because the grown part has no defined contents.
    unsigned char expected[64];
    std::memset(expected, 0xA5, sizeof expected);
    EXPECT_EQ(std::memcmp(block, expected, sizeof expected), 0) << "realloc kept the contents";
    release(block);
}

TEST_F(TaskMemAcrossLibraries, BstrAllocatedInOneIsFreedInTheOther) {
    auto* makeText = allocating_.Get<BSTR(const char*)>("qy_test_alloc_text");
    auto* freeText = freeing_.Get<void(BSTR)>("qy_test_free_text");
    ASSERT_TRUE(makeText && freeText);
    // The literal is split because b and e are hex digits and would extend the \xBC escape.
    BSTR text = makeText("Pumpe \xC3\xBC" "ber");  // "Pumpe über"
    // Six units for "Pumpe ", one for the two-byte ü and three for "ber" make 10 UTF-16 units from
    // 11 bytes.
    EXPECT_EQ(SysStringLen(text), 10u);
    EXPECT_EQ(qy::BstrToUtf8(text), "Pumpe \xC3\xBC" "ber");
    freeText(text);
}

TEST(TaskMem, EdgeSizes) {
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr) << "a zero-byte request still gives a block";
    // Both blocks must be alive when compared, since a freed address may be reused.
    void* other = CoTaskMemAlloc(0);
    EXPECT_NE(empty, other) << "and each one is distinct";
    CoTaskMemFree(other);

    // This call consumes empty, so it must not be freed again.
    EXPECT_EQ(CoTaskMemRealloc(empty, 0), nullptr) << "growing to zero frees";

    void* fresh = CoTaskMemRealloc(nullptr, 16);
    ASSERT_NE(fresh, nullptr) << "growing nothing allocates";
    std::memset(fresh, 0, 16);
    CoTaskMemFree(fresh);
    CoTaskMemFree(nullptr);
}

}  // namespace
