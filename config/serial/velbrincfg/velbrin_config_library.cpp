// Velbrincfg: the configuration library of the Velbrin (Optomux) device server.
#include "config/framework/list_queries.h"
#include "config/serial/velbrincfg/velbrin_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(qy::velbrincfg::VelbrinIdentity(), OpenLibraryDialogs(qy::velbrincfg::VelbrinDialogs(
                                                                    [] { return CommResourceNames(TheConfigLibApp()); })));
    return app;
}
