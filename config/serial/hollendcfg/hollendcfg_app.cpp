// The library's one application object, on which the configuration API's entry points act.
#include "config/serial/hollendcfg/hollendcfg_library.h"

namespace qy::cfg {

CConfigLibApp& TheConfigLibApp() {
    static CConfigLibApp app(hollend::HollendcfgIdentity(), OpenLibraryDialogs(hollend::HollendcfgDialogs(&TheConfigLibApp)));
    return app;
}

}  // namespace qy::cfg
