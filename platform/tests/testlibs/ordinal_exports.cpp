// A small library for the loader tests: two entry points importable by name or by ordinal, one by name
// only, and a way to ask the library where it lives.
#include <string>

#include "platform/win32/library.h"

extern "C" int QyTestAdd(int a, int b) { return a + b; }
extern "C" int QyTestTwice(int a) { return 2 * a; }
extern "C" int QyTestNameOnly() { return 99; }

extern "C" const char* QyTestOwnPath() {
    static const std::string path = qy::ModulePathOf(reinterpret_cast<const void*>(&QyTestOwnPath));
    return path.c_str();
}

extern "C" const QyOrdinalExport qy_ordinal_exports[] = {{1, "QyTestAdd"}, {7, "QyTestTwice"}, {8, "QyTestMissing"}, {0, nullptr}};
