// Baskelcfg: the configuration library of the Baskel (Host Link) device server.
#include "config/framework/list_queries.h"
#include "config/serial/baskelcfg/baskel_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(qy::baskelcfg::BaskelIdentity(), OpenLibraryDialogs(qy::baskelcfg::BaskelDialogs(
                                                                    [] { return CommResourceNames(TheConfigLibApp()); })));
    return app;
}
