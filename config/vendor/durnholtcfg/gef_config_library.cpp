// Durnholtcfg: the configuration library of the GE Fanuc Ethernet device server.
#include "config/vendor/durnholtcfg/gef_library.h"

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    // The device dialog lists the ports through the library's own list query, which repairs their sections.
    static CConfigLibApp app(qy::durnholtcfg::GefIdentity(),
                             OpenLibraryDialogs(qy::durnholtcfg::GefDialogs(
                                 [] { return qy::durnholtcfg::ListedPorts(TheConfigLibApp()); })));
    return app;
}
