// Torwickcfg: the configuration library of the Torwick device server.
#include "config/framework/list_queries.h"
#include "config/serial/torwickcfg/torwick_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(qy::torwickcfg::TorwickIdentity(), OpenLibraryDialogs(qy::torwickcfg::TorwickDialogs(
                                                                    [] { return CommResourceNames(TheConfigLibApp()); })));
    return app;
}
