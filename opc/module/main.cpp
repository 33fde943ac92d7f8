// The program entry of both OPC server builds; QY_OPC_BUILD names the build's data.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "opc/module/run_server.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "opc-server";
    return qy::opc::RunProgram(program, args, qy::opc::QY_OPC_BUILD(), std::cout, std::cerr);
}
