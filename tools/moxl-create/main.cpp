// moxl-create PATH
//
// Creates an empty configuration database at PATH (an existing file is left alone and the command fails),
// names it in the registry value "Active MOXL", and registers the configuration database's objects, so
// that device servers and configuration libraries on this machine can use it at once. The registry is the
// one the platform layer uses ($QY_REGISTRY or its default file).
#include <cstdio>
#include <exception>

#include "platform/moxl/moxl_error.h"
#include "platform/moxl/moxl_setup.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: moxl-create PATH\n");
        return 1;
    }
    try {
        const std::string active = qy::moxl::CreateActiveDatabase(argv[1]);
        if (FAILED(qy::moxl::RegisterClasses())) {
            std::fprintf(stderr, "moxl-create: cannot register the configuration database objects\n");
            return 2;
        }
        std::printf("%s\n", active.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "moxl-create: %s\n", error.what());
        return 2;
    }
}
