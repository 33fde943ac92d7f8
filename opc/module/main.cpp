// The program entry of both OPC server builds; QY_OPC_BUILD names the build's data.
#include <string>
#include <vector>

#include "opc/module/run_server.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::opc::ExitCodeOf(qy::opc::RunServer(args, qy::opc::QY_OPC_BUILD()));
}
