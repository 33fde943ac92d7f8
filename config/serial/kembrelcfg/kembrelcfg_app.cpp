// The library's one application object, on which the configuration API's entry points act.
#include "config/serial/kembrelcfg/kembrelcfg_library.h"

namespace qy::cfg {

CConfigLibApp& TheConfigLibApp() {
    static CConfigLibApp app(kembrel::KembrelcfgIdentity(), OpenLibraryDialogs(kembrel::KembrelcfgDialogs(&TheConfigLibApp)));
    return app;
}

}  // namespace qy::cfg
