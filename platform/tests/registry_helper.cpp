// A second process on the registry file named by $QY_REGISTRY, for the registry test. Commands, all on
// keys below HKEY_LOCAL_MACHINE:
//   get <key> <name>            prints the string value; the exit code is the Win32 result
//   set <key> <name> <text>     sets a string value
//   fill <key> <prefix> <n>     waits for a byte (or the end) on standard input, then sets DWORD values
//                               <prefix>0 .. <prefix>n-1 to 0 .. n-1, one call each
//   deltree <key>               deletes the key with everything below it
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/registry.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "get" && argc == 4) {
        std::string text;
        const LONG rc = qy::RegGetString(HKEY_LOCAL_MACHINE, argv[2], argv[3], text);
        std::fputs(text.c_str(), stdout);
        return static_cast<int>(rc);
    }
    if (command == "set" && argc == 5) {
        return static_cast<int>(qy::RegSetString(HKEY_LOCAL_MACHINE, argv[2], argv[3], argv[4]));
    }
    if (command == "fill" && argc == 5) {
        std::getchar();  // lets the test start both writers together
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            const LONG rc =
                qy::RegSetDword(HKEY_LOCAL_MACHINE, argv[2], argv[3] + std::to_string(i), static_cast<DWORD>(i));
            if (rc != ERROR_SUCCESS) return static_cast<int>(rc);
        }
        return 0;
    }
    if (command == "deltree" && argc == 3) return static_cast<int>(RegDeleteTree(HKEY_LOCAL_MACHINE, argv[2]));
    std::fputs("usage: registry_helper get|set|fill|deltree ...\n", stderr);
    return 100;
}
