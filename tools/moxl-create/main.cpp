// moxl-create: the configuration database's command-line tool (see moxl_commands.h and --help).
//
//   moxl-create PATH    creates an empty configuration database at PATH (an existing file is left alone and
//                       the command fails), names it in the registry value "Active MOXL", and registers the
//                       database's objects, so that device servers on this machine can use it at once.
//   moxl-create NOUN VERB ...   lists, adds, changes and removes rows of the active database.
//
// The registry is the one the platform layer uses ($QY_REGISTRY or its default file).
#include <iostream>
#include <string>
#include <vector>

#include "tools/moxl-create/moxl_commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::moxltool::RunMoxl(args, std::cout, std::cerr);
}
