// The library's one application object, on which the configuration API's entry points act.
#include "config/serial/quarnelcfg/quarnelcfg_library.h"

namespace qy::cfg {

CConfigLibApp& TheConfigLibApp() {
    static CConfigLibApp app(quarnel::QuarnelcfgIdentity(), OpenLibraryDialogs(quarnel::QuarnelcfgDialogs(&TheConfigLibApp)));
    return app;
}

}  // namespace qy::cfg
