/*
 * Exercises the Win32-style registry calls and the qy helpers on top of them against two stores,
 * one in memory and one in a text file. The parameterised tests run once per store and call
 * Reload() between writing and checking, which makes the file store parse its file afresh. The
 * file fixture covers what only a file has: its exact text, unreadable lines, failed writes,
 * serial devices mixed in on reading, and a second process driven through Helper. The chosen store
 * is process-wide state, so fixtures select it in SetUp and go back to memory in TearDown before
 * their temporary directory is removed.
 */
#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/serial_devices.h"
#include "platform/win32/serial_port.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Helper copies the list when it builds the child's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// mkdtemp creates the directory and overwrites the six X characters in the string's own buffer, so
// pattern holds the real name on return. A failure is only recorded: the caller still gets a
// string and goes on.
std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "qy-registry-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    return pattern;
}

// Reads in binary so comparisons see the exact bytes, line ends included. A file that cannot be
// opened gives an empty string, so a comparison with expected text fails instead of throwing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file the way another writer would (new inode), so the store must notice.
void WriteText(const std::string& path, std::string_view text) {
    // The temporary file lies beside the target, so the rename stays within one file system and
    // swaps the whole file in one step.
    const std::string temporary = path + ".edit";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is renamed.
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, path);
}

// The length comes from the view. A plain literal such as "abc" gives 3 bytes without a
// terminator, while a view of "a\0b\0" with length 4 keeps both NULs. Tests that want a terminator
// stored must count it in.
std::vector<BYTE> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Creates the key, or opens it if it exists; disposition tells which of the two happened. The
// caller owns the returned handle and closes it. A failure is recorded without stopping the test,
// so the result may then be null.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                   disposition);
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    return key;
}

// Passes the bytes and their count as they are and adds no terminator. An empty vector may hand
// over a null pointer with size 0, which the registry has to accept; null with a size above 0 is
// refused, as the probe test checks.
LONG Set(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// The result of the last call made; type and data mean something only when rc is ERROR_SUCCESS.
struct Stored {
    LONG rc;
    DWORD type;
    std::vector<BYTE> data;
};

// Probes the size first, then reads exactly that much.
Stored Query(HKEY key, const char* name) {
    // 0xFFFF is a type none of the tests stores, so a successful call that forgets to report the
    // type shows up in the comparison.
    Stored s{ERROR_SUCCESS, 0xFFFF, {}};
    DWORD size = 0;
    // A null buffer with a size pointer asks for the length alone.
    s.rc = RegQueryValueEx(key, name, nullptr, &s.type, nullptr, &size);
    if (s.rc != ERROR_SUCCESS) return s;
    s.data.resize(size);
    s.rc = RegQueryValueEx(key, name, nullptr, &s.type, s.data.data(), &size);
    // The second call reports how many bytes it delivered, and the vector is cut to that count.
    s.data.resize(size);
    return s;
}

// Every subkey's (or value's) name, by index until ERROR_NO_MORE_ITEMS.
std::vector<std::string> EnumNames(HKEY key, bool values) {
    std::vector<std::string> names;
    // Room for the longest key name the registry accepts, 255 bytes, and its NUL.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The size is both input and output: the call replaces the capacity with the length of the
        // name. Without the reset, "Alpha" would leave 5 here and "gamma", which needs 6 with its
        // NUL, would be refused.
        DWORD size = sizeof name;
        const LONG rc = values ? RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        // Any failure ends the loop, and one other than running out of items also fails the test.
        // Retrying would loop forever on a deleted key.
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.emplace_back(name, size);
    }
}
std::vector<std::string> SubkeyNames(HKEY key) { return EnumNames(key, false); }
std::vector<std::string> ValueNames(HKEY key) { return EnumNames(key, true); }

enum class Backing { Memory, File };

// Behaviour that both stores share. For the file store Reload() starts afresh from the file, so every
// check after it also proves what the file kept.
class RegistryTest : public ::testing::TestWithParam<Backing> {
protected:
    void SetUp() override {
        if (GetParam() == Backing::File) {
            dir_ = MakeTempDir();
            // The config folder does not exist yet, so the first write has to create it.
            qy::UseRegistryFile(dir_ + "/config/registry.reg");
        } else {
            qy::UseInMemoryRegistry();
        }
    }
    void TearDown() override {
        // The store lets go of the file before its directory is deleted. In the memory runs dir_
        // stays empty and there is nothing to delete.
        qy::UseInMemoryRegistry();
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Naming the same path again drops what the file store holds in memory. The memory store is
    // left alone, since its tree exists nowhere else. Handles opened earlier must keep working
    // across this call: several tests go on using a key they opened before it.
    void Reload() {
        if (GetParam() == Backing::File) qy::UseRegistryFile(qy::RegistryFilePath());
    }

    std::string dir_;
};

// The lambda turns the parameter into the end of the test's name, so a failure report says Memory
// or File instead of an index.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryTest, ::testing::Values(Backing::Memory, Backing::File),
                         [](const auto& info) { return info.param == Backing::Memory ? "Memory" : "File"; });

TEST_P(RegistryTest, NamesMatchWithoutCaseAndKeepTheirCase) {
    DWORD disposition = 0;
    // Creates the levels above the last one as well; the disposition speaks only of the last.
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers", "Active MOXL", "/db/a.mdb"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    Reload();

    HKEY again = Create(HKEY_LOCAL_MACHINE, "software\\TARVEX\\qy-servers", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Setting under another spelling replaces the data but keeps the first spelling of the name.
    ASSERT_EQ(qy::RegSetString(again, "", "ACTIVE moxl", "/db/b.mdb"), ERROR_SUCCESS);
    Reload();

    std::string path;
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "Software\\tarvex\\Qy-Servers", "active MOXL", path), ERROR_SUCCESS);
    EXPECT_EQ(path, "/db/b.mdb");
    // This handle was opened before the reload and has to find its key again in the freshly read
    // tree.
    EXPECT_EQ(ValueNames(again), std::vector<std::string>{"Active MOXL"});
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &software), ERROR_SUCCESS);
    // The level in between keeps the spelling of the first create too. The later create with
    // TARVEX must neither rename it nor add a second key beside it.
    EXPECT_EQ(SubkeyNames(software), std::vector<std::string>{"Tarvex"});
    RegCloseKey(software);
    RegCloseKey(again);
}

TEST_P(RegistryTest, TypedValuesKeepTheirTypeAndEveryByte) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // What counts is the exact byte count: "abc" without a terminator must come back as 3 bytes,
    // and a REG_DWORD of 2 bytes as 2. A type number without a name, such as 0x1234, has to
    // survive as well. Some literals are split after an escape like \x9F because a following "e"
    // would be taken as one more hex digit.
    const std::vector<Case> cases = {
        {"text", REG_SZ, Bytes(std::string_view("C:\\Program Files\\\"quoted\"\0", 27))},
        {"unicode", REG_SZ, Bytes(std::string_view("Gr\xC3\xBC\xC3\x9F" "e\0", 8))},
        {"no terminator", REG_SZ, Bytes("abc")},
        {"inner NUL", REG_SZ, Bytes(std::string_view("a\0b\0", 4))},
        {"empty", REG_SZ, {}},
        {"only NUL", REG_SZ, {0}},
        {"line break", REG_SZ, Bytes(std::string_view("a\nb\0", 4))},
        {"not UTF-8", REG_SZ, Bytes(std::string_view("\xFF\xFE\0", 3))},
        {"expand", REG_EXPAND_SZ, Bytes(std::string_view("%HOME%\\x\0", 9))},
        {"binary", REG_BINARY, {0x00, 0x01, 0x00, 0xFF}},
        {"binary empty", REG_BINARY, {}},
        {"dword", REG_DWORD, {0x2A, 0x00, 0x00, 0x80}},
        {"dword short", REG_DWORD, {0x2A, 0x00}},
        {"multi", REG_MULTI_SZ, Bytes(std::string_view("a\0bc\0\0", 6))},
        {"none", REG_NONE, {0x01}},
        {"odd type", 0x1234, {0x05}},
        {"", REG_SZ, Bytes(std::string_view("default\0", 8))},
        {"quote \" and \\ in name", REG_DWORD, {1, 2, 3, 4}},
    };
    HKEY key = Create(HKEY_CLASSES_ROOT, "Types");
    for (const Case& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    RegCloseKey(key);
    Reload();

    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Types", 0, KEY_READ, &key), ERROR_SUCCESS);
    // All the values lie in one key at once, so a name that is escaped or matched wrongly also
    // shows up as another case's data.
    for (const Case& c : cases) {
        const Stored s = Query(key, c.name);
        EXPECT_EQ(s.rc, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(s.type, c.type) << c.name;
        EXPECT_EQ(s.data, c.data) << c.name;
    }
    RegCloseKey(key);
}

TEST_P(RegistryTest, QueriesProbeTheSizeAndNeverOverrun) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Probe");
    const std::vector<BYTE> data = Bytes(std::string_view("/lib/x.so\0", 10));
    ASSERT_EQ(Set(key, "Launch", REG_SZ, data), ERROR_SUCCESS);

    // bufferSize goes into the call as the capacity; sizeAfter is what the same variable must hold
    // afterwards.
    struct Case {
        DWORD bufferSize;
        LONG rc;
        DWORD sizeAfter;
        bool copied;
    };
    // The value has 10 bytes. A capacity of 0 or 9 is refused, copies nothing and reports the 10
    // that are needed; 10 is an exact fit; 64 succeeds and reports 10, the bytes used and not the
    // capacity.
    for (const Case c : {Case{0, ERROR_MORE_DATA, 10, false}, Case{9, ERROR_MORE_DATA, 10, false},
                         Case{10, ERROR_SUCCESS, 10, true}, Case{64, ERROR_SUCCESS, 10, true}}) {
        // The real buffer is 64 bytes whatever capacity is claimed, so a write past the claim
        // lands in memory the test owns, where the filler 0xEE gives it away.
        std::vector<BYTE> buffer(64, 0xEE);
        DWORD size = c.bufferSize;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueEx(key, "Launch", nullptr, &type, buffer.data(), &size), c.rc) << c.bufferSize;
        EXPECT_EQ(size, c.sizeAfter) << c.bufferSize;
        EXPECT_EQ(type, REG_SZ) << c.bufferSize;
        // In the refused cases these ten bytes must not equal the value; in the others they must
        // match it in full.
        const std::vector<BYTE> head(buffer.begin(), buffer.begin() + 10);
        EXPECT_EQ(head == data, c.copied) << c.bufferSize;
        EXPECT_TRUE(std::all_of(buffer.begin() + std::max<DWORD>(c.bufferSize, 10), buffer.end(),
                                [](BYTE b) { return b == 0xEE; }))
            << "wrote past the data, buffer " << c.bufferSize;
    }

    DWORD size = 0;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Launch", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);  // exists?
    BYTE one = 0;
    // A buffer without a size is refused, since the call could not know how much it may write.
    // Leaving out both, as just before, is a legal way to ask whether a value exists and of what
    // type it is.
    EXPECT_EQ(RegQueryValueEx(key, "Launch", nullptr, &type, &one, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_P(RegistryTest, StringAndDwordHelpers) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Helpers");
    ASSERT_EQ(Set(key, "bare", REG_SZ, Bytes("no terminator")), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "inner", REG_EXPAND_SZ, Bytes(std::string_view("first\0second\0", 13))), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "short dword", REG_DWORD, {1, 2, 3}), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "number", REG_DWORD, {0x2A, 0, 0, 0}), ERROR_SUCCESS);
    // Neither New nor Deep exists; the helper creates the missing keys on the way.
    ASSERT_EQ(qy::RegSetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Helpers\\New\\Deep", "Rate", 1000), ERROR_SUCCESS);
    RegCloseKey(key);
    Reload();

    struct StringCase {
        const char* subKey;
        const char* name;
        LONG rc;
        const char* text;
    };
    // Text is cut at the first NUL, so "first\0second\0" reads as "first", and text stored without
    // a terminator is taken whole. REG_EXPAND_SZ counts as text, a REG_DWORD does not. A missing
    // key and a missing value give the same code.
    for (const StringCase& c : {StringCase{"SOFTWARE\\Helpers", "bare", ERROR_SUCCESS, "no terminator"},
                                StringCase{"SOFTWARE\\Helpers", "inner", ERROR_SUCCESS, "first"},
                                StringCase{"SOFTWARE\\Helpers", "number", ERROR_INVALID_DATA, ""},
                                StringCase{"SOFTWARE\\Helpers", "absent", ERROR_FILE_NOT_FOUND, ""},
                                StringCase{"SOFTWARE\\Absent", "bare", ERROR_FILE_NOT_FOUND, ""}}) {
        std::string text;
        EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, c.subKey, c.name, text), c.rc) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    struct DwordCase {
        const char* subKey;
        const char* name;
        LONG rc;
        DWORD value;
    };
    // The bytes 2A 00 00 00 are little-endian for 42. A REG_DWORD of 3 bytes is refused instead of
    // being padded with zeros.
    for (const DwordCase& c : {DwordCase{"SOFTWARE\\Helpers", "number", ERROR_SUCCESS, 42},
                               DwordCase{"SOFTWARE\\Helpers\\new\\deep", "rate", ERROR_SUCCESS, 1000},
                               DwordCase{"SOFTWARE\\Helpers", "short dword", ERROR_INVALID_DATA, 7},
                               DwordCase{"SOFTWARE\\Helpers", "bare", ERROR_INVALID_DATA, 7}}) {
        // Starts at 7 so that the failing rows prove the helper leaves the caller's variable
        // untouched; callers can put a default there.
        DWORD value = 7;
        EXPECT_EQ(qy::RegGetDword(HKEY_LOCAL_MACHINE, c.subKey, c.name, value), c.rc) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_P(RegistryTest, DeletingKeysValuesAndTrees) {
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Prog.Id\\CLSID", "", "{1}"), ERROR_SUCCESS);
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Prog.Id\\OPC\\Vendor", "", "Tarvex, Inc."), ERROR_SUCCESS);
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Prog.Id", "", "description"), ERROR_SUCCESS);
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Other", "", "stays"), ERROR_SUCCESS);

    // RegDeleteKey takes a key only when nothing lies below it. Prog.Id and OPC still have subkeys
    // and are refused; the leaf Vendor goes, under any spelling, and a second attempt no longer
    // finds it.
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Prog.Id"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Prog.Id\\OPC"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "prog.id\\opc\\vendor"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Prog.Id\\OPC\\Vendor"), ERROR_FILE_NOT_FOUND);
    // An empty subkey means the key of the handle itself, here a root; a null pointer is a bad
    // argument.
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
    // The key exists, so this only opens it. The value with the empty name is the key's default
    // value, and deleting it leaves the key and its subkeys in place.
    HKEY progId = Create(HKEY_CLASSES_ROOT, "Prog.Id");
    EXPECT_EQ(RegDeleteValue(progId, ""), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(progId, ""), ERROR_FILE_NOT_FOUND);
    RegCloseKey(progId);
    Reload();

    HKEY opc = nullptr;
    // OPC has lost its only subkey and holds no values, yet it remains a key of its own, also
    // after being read back from the file.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Prog.Id\\OPC", 0, KEY_READ, &opc), ERROR_SUCCESS);
    RegCloseKey(opc);
    // Unlike RegDeleteKey this takes the key with CLSID and OPC below it in one call.
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "PROG.ID"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "Prog.Id"), ERROR_FILE_NOT_FOUND);
    Reload();
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::string>{"Other"});

    // Without a subkey the key stays and is emptied.
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Other\\Below", "v", "x"), ERROR_SUCCESS);
    HKEY other = Create(HKEY_CLASSES_ROOT, "Other");
    EXPECT_EQ(RegDeleteTree(other, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(other).empty());
    EXPECT_TRUE(ValueNames(other).empty());
    RegCloseKey(other);
    Reload();
    // The emptied key must still be there after the reload, so the file has to record keys that
    // have neither values nor subkeys.
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::string>{"Other"});
}

// Reference counts of shared files are values named by the file's full path: the name is one value name,
// never a path of keys, in memory and in the file alike.
TEST_P(RegistryTest, ValueNamesMayHoldBackslashes) {
    const std::string name = "C:\\Windows\\System32\\qy\\\"odd\".dll";
    ASSERT_EQ(qy::RegSetDword(HKEY_LOCAL_MACHINE, "Software\\Shared", name, 2), ERROR_SUCCESS);
    Reload();
    DWORD count = 0;
    EXPECT_EQ(qy::RegGetDword(HKEY_LOCAL_MACHINE, "Software\\Shared", name, count), ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Shared");
    // Both checks are needed: the value must carry the full path as its name, and no keys such as
    // "C:" may have appeared below Shared.
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{name});
    EXPECT_TRUE(SubkeyNames(key).empty());
    EXPECT_EQ(RegDeleteValue(key, name.c_str()), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_P(RegistryTest, HandlesToADeletedKeyReportItUntilClosed) {
    HKEY server = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Servers\\Rudlow");
    // Opened relative to the server handle. Deleting the tree above has to invalidate this handle
    // too, though the call did not name its key.
    HKEY below = Create(server, "Below");
    HKEY sibling = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Servers\\Sibling");
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Servers\\Rudlow"), ERROR_SUCCESS);
    // Created again under the same name: the old handles still refer to the key that is gone.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Servers\\Rudlow\\Below", "Launch", "x"), ERROR_SUCCESS);

    // Each kind of access must answer ERROR_KEY_DELETED. A handle that looked its key up again by
    // path would find the newly created Rudlow\Below and its Launch value, and succeed.
    for (HKEY h : {server, below}) {
        DWORD size = 0;
        char name[16];
        DWORD nameSize = sizeof name;
        HKEY sub = nullptr;
        EXPECT_EQ(RegQueryValueEx(h, "Launch", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(Set(h, "Launch", REG_SZ, {0}), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyEx(h, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
        // A null subkey asks for another handle to the same key, which is refused as well.
        EXPECT_EQ(RegOpenKeyEx(h, nullptr, 0, KEY_READ, &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValue(h, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteKey(h, ""), ERROR_KEY_DELETED);
        // A dead handle still has to be closed, and that succeeds once; after that the handle
        // itself is unknown.
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    }
    // A key next to the deleted tree is not affected.
    EXPECT_EQ(Set(sibling, "Launch", REG_SZ, {0}), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(sibling, ""), ERROR_SUCCESS);  // deletes the key the handle names
    EXPECT_EQ(Set(sibling, "Launch", REG_SZ, {0}), ERROR_KEY_DELETED);
    RegCloseKey(sibling);
    // The predefined roots are not handed out by an open call, and closing one is accepted.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_P(RegistryTest, EnumerationIsOrderedAndBounded) {
    HKEY key = Create(HKEY_CURRENT_USER, "Enum");
    for (const char* name : {"gamma", "Alpha", "beta"}) RegCloseKey(Create(key, name));
    for (const char* name : {"zeta", "", "Eta"}) ASSERT_EQ(Set(key, name, REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    Reload();

    // Subkeys come back sorted, not in the order gamma, Alpha, beta in which they were made.
    // Values keep the order in which they were set, with the default value in the middle, and the
    // file has to preserve that order.
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "", "Eta"}));

    // The filler shows that the two refused calls below leave the name buffer as it was.
    char name[8] = "xxxxxxx";
    DWORD nameSize = 5;  // "gamma" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 5u);  // the length it needs, without the NUL
    nameSize = 2;
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 5u);
    EXPECT_STREQ(name, "xxxxxxx");
    // Going in, the size counts the NUL, so 6 is an exact fit for "gamma"; coming out, it does
    // not.
    nameSize = 6;
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "gamma");

    BYTE data[4] = {};
    // The name fits but the data is one byte short. The call must refuse and report the 4 bytes
    // needed, after which both sizes are set again for the retry because the call may have changed
    // them.
    DWORD dataSize = 3;
    DWORD type = 0;
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 4u);
    dataSize = 4;
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data[0], 1);
    // Indexes start at 0, so with three subkeys 3 is the first one past the end.
    EXPECT_EQ(RegEnumKeyEx(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyEx(key, 0, nullptr, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_P(RegistryTest, BadArgumentsAreRefused) {
    std::string deep;
    // Gives 513 parts and a trailing backslash. The last row below shows that a trailing backslash
    // alone is accepted, so it is the depth that gets this path refused.
    for (int i = 0; i < 513; ++i) deep += "k\\";
    struct Case {
        const char* what;
        std::string subKey;
        LONG rc;
    };
    const std::vector<Case> paths = {
        {"empty part", "a\\\\b", ERROR_INVALID_PARAMETER},
        {"leading backslash", "\\a", ERROR_INVALID_PARAMETER},
        {"line break", "a\nb", ERROR_INVALID_PARAMETER},
        {"part over 255 bytes", std::string(256, 'k'), ERROR_INVALID_PARAMETER},
        {"513 levels", deep, ERROR_INVALID_PARAMETER},
        {"trailing backslash", "a\\b\\", ERROR_SUCCESS},
    };
    for (const Case& c : paths) {
        HKEY key = nullptr;
        const LONG rc =
            RegCreateKeyEx(HKEY_USERS, c.subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        EXPECT_EQ(rc, c.rc) << c.what;
        // The handle is set exactly when the call succeeds, so callers can test either one.
        EXPECT_EQ(key != nullptr, c.rc == ERROR_SUCCESS) << c.what;
        // The result is ignored because the refused rows have a null handle here.
        RegCloseKey(key);
    }
    // Names may not hold line breaks, just as paths may not; each entry in the registry file
    // starts on a line of its own.
    EXPECT_EQ(Set(HKEY_USERS, "name\r\nwith break", REG_DWORD, {0, 0, 0, 0}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, "a", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, "absent", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A made-up value that no open call in this test returned. It has to be answered with an error
    // and not followed as a pointer.
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234567));
    EXPECT_EQ(RegOpenKeyEx(bogus, "a", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(nullptr, "a", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
}

TEST_P(RegistryTest, ThreadsSeeEveryOneElsesWrites) {
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes to a subkey of its own, but all of them share the parent, which does
        // not exist at first, so creating it is contested as well. Each write is read back at once
        // while the others go on changing the same store.
        threads.emplace_back([t] {
            const std::string subKey = "SOFTWARE\\Threads\\T" + std::to_string(t);
            for (int i = 0; i < kValues; ++i) {
                EXPECT_EQ(qy::RegSetDword(HKEY_LOCAL_MACHINE, subKey, "v" + std::to_string(i), static_cast<DWORD>(i)),
                          ERROR_SUCCESS);
                DWORD back = 0;
                EXPECT_EQ(qy::RegGetDword(HKEY_LOCAL_MACHINE, subKey, "v" + std::to_string(i), back), ERROR_SUCCESS);
                EXPECT_EQ(back, static_cast<DWORD>(i));
            }
        });
    }
    // All writers must have finished before Reload replaces the store under them.
    for (std::thread& t : threads) t.join();
    Reload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
    const std::vector<std::string> subkeys = SubkeyNames(key);
    ASSERT_EQ(subkeys.size(), static_cast<std::size_t>(kThreads));
    for (const std::string& name : subkeys) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyEx(key, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
        // Each subkey must hold its 25 values, 100 in all; a write based on an outdated tree would
        // have dropped some of another thread's.
        EXPECT_EQ(ValueNames(sub).size(), static_cast<std::size_t>(kValues)) << name;
        RegCloseKey(sub);
    }
    RegCloseKey(key);
}

// ---- the registry file ----

class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        path_ = dir_ + "/config/registry.reg";
        devices_ = dir_ + "/dev";  // the machine's own serial devices stay out of these files' keys
        // The folder does not exist yet, which counts as having no devices. A test that wants some
        // creates it.
        qy::UseSerialDeviceFolder(devices_);
        qy::UseRegistryFile(path_);
    }
    void TearDown() override {
        // The device folder is process-wide like the store, so both are pointed away from dir_
        // before it is removed.
        qy::UseSerialDeviceFolder("");
        qy::UseInMemoryRegistry();
        fs::remove_all(dir_);
    }

    std::string dir_;
    std::string path_;
    std::string devices_;
};

TEST_F(RegistryFileTest, WritesTheTextAPersonExpects) {
    const std::string server = "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\Rudlow";
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, server, "Launch", "C:\\lib\\\"rud\".so"), ERROR_SUCCESS);
    ASSERT_EQ(qy::RegSetDword(HKEY_LOCAL_MACHINE, server, "Swap Registers", 42), ERROR_SUCCESS);
    HKEY key = Create(HKEY_LOCAL_MACHINE, server.c_str());
    ASSERT_EQ(Set(key, "Blob", REG_BINARY, {0x01, 0x00, 0xAB}), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "List", REG_MULTI_SZ, Bytes(std::string_view("a\0\0", 3))), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "", REG_SZ, Bytes(std::string_view("d\xC3\xA9" "faut\0", 8))), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(qy::RegSetString(HKEY_CLASSES_ROOT, "Prog.1", "", "Class"), ERROR_SUCCESS);

    // CLASSES_ROOT comes first although it was written last: the order of the roots is fixed,
    // while values stay in the order they were set, so "@" ends its section. Each level of a path
    // gets a section even without values. Text loses its terminator and has backslashes and quotes
    // escaped, 42 becomes eight hex digits, and the UTF-8 bytes go in unchanged.
    EXPECT_EQ(ReadText(path_),
              "REGEDIT4\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\Prog.1]\n"
              "@=\"Class\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvex]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvex\\QY-Servers]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvex\\QY-Servers\\1.0]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\Rudlow]\n"
              "\"Launch\"=\"C:\\\\lib\\\\\\\"rud\\\".so\"\n"
              "\"Swap Registers\"=dword:0000002a\n"
              "\"Blob\"=hex:01,00,ab\n"
              "\"List\"=hex(7):61,00,00\n"
              "@=\"d\xC3\xA9" "faut\"\n"
              "\n");
    // A file the store wrote itself must not be mistaken for a damaged one and set aside.
    EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
}

TEST_F(RegistryFileTest, ReadsWhatAPersonWrote) {
    struct Case {
        const char* what;
        std::string text;
        const char* subKey;
        const char* name;
        LONG rc;
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::vector<Case> cases = {
        {"escapes", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"x\\\\y\\\"z\\n\"\n", "A", "v", ERROR_SUCCESS, REG_SZ,
         Bytes(std::string_view("x\\y\"z\\n\0", 8))},
        {"CR LF, comments and blanks around",
         "\xEF\xBB\xBFREGEDIT4\r\n\r\n; made by hand\r\n  [hkey_local_machine\\A\\B]  \r\n  \"v\"=dword:2a\r\n", "a\\b",
         "V", ERROR_SUCCESS, REG_DWORD, {0x2A, 0, 0, 0}},
        {"hex broken before a section", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01,\\\n[HKEY_LOCAL_MACHINE\\B]\n"
         "\"w\"=hex:02\n", "B", "w", ERROR_SUCCESS, REG_BINARY, {0x02}},
        {"hex continued", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex(2):41,\\\n  42,\\\n  00\n", "A", "v",
         ERROR_SUCCESS, REG_EXPAND_SZ, {0x41, 0x42, 0x00}},
        {"default value", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n@=\"d\"\n", "A", "", ERROR_SUCCESS, REG_SZ, {'d', 0}},
        {"malformed line skipped",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"bad\"=dword:123456789\n\"v\"=hex:zz\nnonsense\n\"v\"=hex:07\n", "A", "v",
         ERROR_SUCCESS, REG_BINARY, {0x07}},
        {"malformed value absent", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"bad\"=dword:123456789\n", "A", "bad",
         ERROR_FILE_NOT_FOUND, 0, {}},
        {"unterminated string", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"open\n", "A", "v", ERROR_FILE_NOT_FOUND, 0,
         {}},
        {"unknown hive skips its values", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n[HKEY_NOWHERE\\A]\n\"v\"=hex:01\n", "A",
         "v", ERROR_FILE_NOT_FOUND, 0, {}},
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01\n", "A", "v", ERROR_FILE_NOT_FOUND, 0, {}},
        {"binary garbage", std::string("\x00\x01REGEDIT4\xFF\n[", 13), "A", "v", ERROR_FILE_NOT_FOUND, 0, {}},
        {"empty file", "", "A", "v", ERROR_FILE_NOT_FOUND, 0, {}},
    };
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "before"), ERROR_SUCCESS);  // a tree to be replaced
    for (const Case& c : cases) {
        // There is no reload here: the store has to notice by itself that the file was replaced
        // and drop the previous case's tree.
        WriteText(path_, c.text);
        HKEY key = nullptr;
        const LONG open = RegOpenKeyEx(HKEY_LOCAL_MACHINE, c.subKey, 0, KEY_READ, &key);
        // When the section is missing, the result of the open stands in for that of the query, so
        // rc in the table covers both ways of not finding a value.
        const Stored s = open == ERROR_SUCCESS ? Query(key, c.name) : Stored{open, 0, {}};
        RegCloseKey(key);
        EXPECT_EQ(s.rc, c.rc) << c.what;
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_EQ(s.type, c.type) << c.what;
            EXPECT_EQ(s.data, c.data) << c.what;
        }
    }
}

TEST_F(RegistryFileTest, ACorruptFileReadsEmptyAndIsKeptAsideOnWrite) {
    // Nothing has been written through the registry yet, so its folder has to be made by hand.
    fs::create_directories(fs::path(path_).parent_path());
    const std::string garbage = "this is not a registry\n[HKEY_LOCAL_MACHINE\\A]\n";
    WriteText(path_, garbage);
    // The second line would be a valid section, but without the header the whole file counts as
    // unreadable and its keys do not appear.
    EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE).empty());
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "B", "v", "new"), ERROR_SUCCESS);
    // The first write moves the old bytes aside unchanged and starts a file that holds only the
    // new key.
    EXPECT_EQ(ReadText(path_ + ".corrupt"), garbage);
    EXPECT_EQ(ReadText(path_), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\B]\n\"v\"=\"new\"\n\n");
}

// A line a person wrote that cannot be read is not lost when any value is written: it stays in its
// section (or, outside any readable section, before the first), and its number is told.
TEST_F(RegistryFileTest, LinesThatCannotBeReadAreKeptVerbatimThroughAWrite) {
    fs::create_directories(fs::path(path_).parent_path());
    // Mixes line ends, and the last line stops in the middle of a continued value with no line
    // break after it.
    WriteText(path_,
              "REGEDIT4\r\n"
              "; made by hand\r\n"
              "\"orphan\"=dword:1\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\A]\n"
              "\"Port\"=\"COM1\n"
              "\"good\"=dword:00000001\n"
              "\"blob\"=hex:01,\\\n"
              "  zz\n"
              "[HKEY_NOWHERE\\B]\n"
              "\"lost\"=hex:01\n"
              "[HKEY_LOCAL_MACHINE\\C]\n"
              "nonsense\n"
              "\"tail\"=hex:01,\\");
    EXPECT_EQ(qy::RegistryFileProblems(),
              "line 3 of the registry file " + path_ + " cannot be read; it is kept as it is\n" +
              "line 6 of the registry file " + path_ + " cannot be read; it is kept as it is\n" +
              "line 8 of the registry file " + path_ + " cannot be read; it is kept as it is\n" +
              "line 10 of the registry file " + path_ + " cannot be read; it is kept as it is\n" +
              "line 13 of the registry file " + path_ + " cannot be read; it is kept as it is\n" +
              "line 14 of the registry file " + path_ + " cannot be read; it is kept as it is\n");
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "new", "x"), ERROR_SUCCESS);
    // Inside a section the readable values come first, then the kept lines in their old order, so
    // "new" lands after "good" and before "Port". The comment, the orphan and the whole unknown
    // section gather above the first section. Line ends become plain line feeds. The last value
    // ends in a backslash, and one more blank line follows it than follows section A.
    const std::string written =
        "REGEDIT4\n"
        "\n"
        "; made by hand\n"
        "\"orphan\"=dword:1\n"
        "[HKEY_NOWHERE\\B]\n"
        "\"lost\"=hex:01\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"good\"=dword:00000001\n"
        "\"new\"=\"x\"\n"
        "\"Port\"=\"COM1\n"
        "\"blob\"=hex:01,\\\n"
        "  zz\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\C]\n"
        "nonsense\n"
        "\"tail\"=hex:01,\\\n"
        "\n"
        "\n";
    EXPECT_EQ(ReadText(path_), written);
    // Read back and written again, the file is the same: nothing is lost or doubled.
    qy::UseRegistryFile(path_);
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "new", "x2"), ERROR_SUCCESS);
    std::string again = written;
    // Only the changed value may differ; the three characters replaced are the old text with its
    // quotes.
    again.replace(again.find("\"x\""), 3, "\"x2\"");
    EXPECT_EQ(ReadText(path_), again);
    std::string text;
    // A kept line is carried along as text only and does not become readable as a value.
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "A", "Port", text), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryFileTest, APathThatIsAFolderIsNamedAsOne) {
    // Makes a folder at the very path where the file should be.
    fs::create_directories(path_);
    EXPECT_EQ(qy::RegistryFileProblems(),
              "the registry file " + path_ + " is a folder; name a file (QY_REGISTRY) or remove the folder\n");
    EXPECT_NE(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "x"), ERROR_SUCCESS);
    qy::UseRegistryFile(dir_ + "/fine.reg");
    // Problems belong to the file now in use, and one that does not exist yet has none.
    EXPECT_EQ(qy::RegistryFileProblems(), "");
}

TEST(SerialDevices, AreTheSerialEntriesOfTheFolderByKindAndNumber) {
    const std::string dir = MakeTempDir();
    for (const char* sub : {"/dev", "/sys/ttyS1", "/sys/ttyS2"}) fs::create_directories(dir + sub);
    // Holds names to leave out as well: no number, a letter in its place, an unknown kind, and a
    // number of ten digits.
    for (const char* name : {"ttyS10", "ttyS2", "ttyS1", "ttyUSB0", "ttyACM3", "ttyUSB11", "ttyUSB2", "tty", "ttyS",
                             "ttySx", "ttyX0", "console", "ttyUSB1234567890"}) {
        WriteText(dir + "/dev/" + name, "");
    }
    // The kernel's ttyS entries for ports that are not there have the type 0.
    WriteText(dir + "/sys/ttyS1/type", "0\n");
    WriteText(dir + "/sys/ttyS2/type", "4\n");
    const std::string d = dir + "/dev/";
    // ttyS1 is dropped for its type 0, while ttyS10 stays although it has no type entry. The kinds
    // come in the order ttyS, ttyUSB, ttyACM, and numbers compare as numbers, so 2 comes before 10
    // and 11.
    EXPECT_EQ(qy::SerialDevicePaths(dir + "/dev", dir + "/sys"),
              (std::vector<std::string>{d + "ttyS2", d + "ttyS10", d + "ttyUSB0", d + "ttyUSB2", d + "ttyUSB11",
                                        d + "ttyACM3"}));
    EXPECT_EQ(qy::SerialDevicePaths(dir + "/dev", "").front(), d + "ttyS1");
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(qy::SerialDevicePaths(dir + "/nowhere", "").empty());
    fs::remove_all(dir);
}

// The machine's serial devices are read under SERIALCOMM as the system shows them there, by path; a mapping
// the file holds for the same device wins; none of them is written to the file.
TEST_F(RegistryFileTest, SerialDevicesArePresentedUnderSerialCommButNeverWritten) {
    fs::create_directories(devices_);
    for (const char* name : {"ttyUSB0", "ttyACM1"}) WriteText(devices_ + "/" + name, "");
    fs::create_directories(fs::path(path_).parent_path());
    const std::string usb = devices_ + "/ttyUSB0", acm = devices_ + "/ttyACM1";
    // One mapping is for a device that is present, the other for a path outside the device folder.
    // ttyUSB0 is present but has no mapping.
    WriteText(path_, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"" + acm +
                         "\"=\"COM3\"\n\"/dev/pts/7\"=\"COM4\"\n\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The file's own values come first in their order, and the devices it does not mention follow.
    // ttyACM1 appears once, not a second time as a presented device.
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{acm, "/dev/pts/7", usb}));
    RegCloseKey(key);
    std::string text;
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", usb, text), ERROR_SUCCESS);
    // A device without a mapping is shown with its own path as its port name.
    EXPECT_EQ(text, usb);
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", acm, text), ERROR_SUCCESS);
    EXPECT_EQ(text, "COM3");
    // The lookup the other way round: from the port name to the device mapped to it.
    EXPECT_EQ(qy::ResolveSerialPortName("COM3"), acm);
    std::vector<std::string> offered;
    for (const qy::SerialCommValue& value : qy::SerialCommValues()) offered.push_back(value.device + "=" + value.port);
    EXPECT_EQ(offered, (std::vector<std::string>{acm + "=COM3", "/dev/pts/7=COM4", usb + "=" + usb}));

    // A write to an unrelated key makes the store write out its whole tree, which is where a
    // presented device could slip into the file.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(path_), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"x\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\HARDWARE]\n\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP]\n\n"
                               "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"" +
                                   acm + "\"=\"COM3\"\n\"/dev/pts/7\"=\"COM4\"\n\n");
    // Mapping a presented device stores the mapping.
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", usb, "COM5"), ERROR_SUCCESS);
    EXPECT_NE(ReadText(path_).find("\"" + usb + "\"=\"COM5\"\n"), std::string::npos) << ReadText(path_);

    // With no mapping in the file, nothing of the presented key is written.
    WriteText(path_, "REGEDIT4\n");
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "y"), ERROR_SUCCESS);
    // Not even empty HARDWARE sections may appear, though the device can still be read through the
    // registry on the next line.
    EXPECT_EQ(ReadText(path_), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"y\"\n\n");
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", usb, text), ERROR_SUCCESS);
}

TEST_F(RegistryFileTest, NothingIsCreatedUntilTheFirstWrite) {
    std::string text;
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "A", "v", text), ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Failed lookups must leave the disk alone: not even the folder is created for them.
    EXPECT_FALSE(fs::exists(fs::path(path_).parent_path()));
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "x"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(path_));
}

TEST_F(RegistryFileTest, AFailedWriteIsReportedAndDropped) {
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", "kept"), ERROR_SUCCESS);
    // Files may not grow much past the registry written now, so a larger one cannot be written (this holds
    // for root too, unlike permission bits).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignoring it
    // turns the event into an ordinary write error that the store can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    const struct rlimit small {static_cast<rlim_t>(fs::file_size(path_) + 8), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are back, so the
    // test's own output does not run into the limit.
    const LONG rc = qy::RegSetString(HKEY_LOCAL_MACHINE, "A", "v", std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, qy::reg::kErrorWriteFault);
    std::string text;
    // The refused value must not linger in memory either: a read gives what the file still holds.
    EXPECT_EQ(qy::RegGetString(HKEY_LOCAL_MACHINE, "A", "v", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "kept");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    // The lock file stays behind by design of this check; it is expected next to the registry.
    EXPECT_EQ(files, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));  // no temporary left
}

TEST(RegistryDefaultFile, ComesFromTheEnvironment) {
    const char* savedRegistry = std::getenv("QY_REGISTRY");
    // Copied because changing the environment may invalidate the pointer from getenv. After that
    // the pointer serves only to tell whether the variable was set.
    const std::string saved = savedRegistry != nullptr ? savedRegistry : "";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);

    ::setenv("QY_REGISTRY", "/somewhere/reg.reg", 1);
    qy::UseRegistryFile("");
    EXPECT_EQ(qy::RegistryFilePath(), "/somewhere/reg.reg");
    ::unsetenv("QY_REGISTRY");
    qy::UseRegistryFile("");
    // Without the variable the path falls back to one below the home directory. The test asks only
    // for the path and makes no registry read or write of its own while a real location is
    // selected.
    EXPECT_EQ(qy::RegistryFilePath(), std::string(home) + "/.config/qy-servers/registry.reg");
    qy::UseInMemoryRegistry();
    EXPECT_EQ(qy::RegistryFilePath(), "");
    if (savedRegistry != nullptr) ::setenv("QY_REGISTRY", saved.c_str(), 1);
}

// ---- a second process ----

struct HelperResult {
    // Stays -1 when the helper could not be started or did not exit normally.
    int exitCode;
    std::string output;
};

// Looks for the helper beside the running test program, whatever the current directory is.
std::string HelperPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "registry_helper").string(); }

// Starts the helper with $QY_REGISTRY naming registryPath; Go() writes a byte to its standard input and
// the caller waits for it with Finish.
class Helper {
public:
    Helper(const std::string& registryPath, std::vector<std::string> args) {
        int out[2];
        int in[2];
        // With O_CLOEXEC the pipe ends the child has no use for close when it starts the new
        // program. Otherwise it would hold the write end of its own standard input open and could
        // not see the end of it. The copies made on descriptors 0 and 1 do not carry the flag.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        readFd_ = out[0];
        writeFd_ = in[1];
        // The inherited setting is filtered out in the loop, so the child sees exactly one
        // QY_REGISTRY.
        std::vector<std::string> env = {"QY_REGISTRY=" + registryPath};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("QY_REGISTRY=", 0) != 0) env.emplace_back(*e);
        }
        args.insert(args.begin(), HelperPath());
        // These hold pointers into the strings of args and env, so both vectors must be complete
        // by now and stay unchanged until the spawn. Each list ends with a null pointer.
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            // Tells Finish that there is no process to wait for; it still closes the pipe ends.
            pid_ = -1;
        }
        // The parent now closes its copies of the child's ends. If it kept the write end of the
        // output pipe, the read loop in Finish would not come to an end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
    }

    void Go() { EXPECT_EQ(::write(writeFd_, "g", 1), 1); }

    // The order matters. Closing the input first releases a helper that waits for it, even if Go()
    // was not called. Reading to the end then keeps the helper from blocking on a full pipe, and
    // only after that is it waited for. Call it once per Helper, since it closes both descriptors.
    HelperResult Finish() {
        HelperResult result{-1, {}};
        ::close(writeFd_);
        char chunk[256];
        ssize_t n = 0;
        while ((n = ::read(readFd_, chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<std::size_t>(n));
        ::close(readFd_);
        int status = 0;
        // An exit status carries only the low eight bits of the helper's Win32 result, so a code
        // such as 1018 would arrive as 250. The callers compare with 0.
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        return result;
    }

private:
    pid_t pid_ = -1;
    int readFd_ = -1;
    int writeFd_ = -1;
};

// For commands that need no start signal: the helper runs to its end before this returns.
HelperResult RunHelper(const std::string& registryPath, std::vector<std::string> args) {
    return Helper(registryPath, std::move(args)).Finish();
}

TEST_F(RegistryFileTest, TwoProcessesSeeEachOthersWrites) {
    ASSERT_EQ(qy::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "FromParent", "parent text"), ERROR_SUCCESS);
    // Stays open through everything the other process does below, up to the deletion of its key.
    HKEY shared = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared");

    const HelperResult got = RunHelper(path_, {"get", "software\\shared", "fromparent"});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.output, "parent text");

    ASSERT_EQ(RunHelper(path_, {"set", "SOFTWARE\\Shared", "FromChild", "child text"}).exitCode, 0);
    std::string text;
    // An empty subkey reads from the handle's own key. The value was written by the child after
    // the handle was opened, so the store has to look at the file again.
    EXPECT_EQ(qy::RegGetString(shared, "", "FromChild", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "child text");

    // Both write at once, one value per call: the lock and the re-read lose no one's values.
    constexpr int kEach = 100;
    Helper child(path_, {"fill", "SOFTWARE\\Shared", "child", std::to_string(kEach)});
    // Releases the child, which waits for a byte before its first write, so that its start-up time
    // does not let this process finish alone.
    child.Go();
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(qy::RegSetDword(shared, "", "parent" + std::to_string(i), static_cast<DWORD>(i)), ERROR_SUCCESS);
    }
    // The child must be done before the values are counted.
    ASSERT_EQ(child.Finish().exitCode, 0);
    // The two prefixes keep the names apart, so all 200 values must be there; a writer working
    // from an outdated tree would have erased some of the other's.
    for (const char* prefix : {"parent", "child"}) {
        for (int i = 0; i < kEach; ++i) {
            DWORD value = 0;
            ASSERT_EQ(qy::RegGetDword(shared, "", prefix + std::to_string(i), value), ERROR_SUCCESS) << prefix << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }

    ASSERT_EQ(RunHelper(path_, {"deltree", "SOFTWARE\\Shared"}).exitCode, 0);
    // The deletion happened in the other process, yet the handle held here must report it just as
    // for a key deleted locally.
    EXPECT_EQ(qy::RegGetString(shared, "", "FromChild", text), ERROR_KEY_DELETED);
    RegCloseKey(shared);
}

}  // namespace
