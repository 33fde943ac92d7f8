// IGelwick: one proxy row, keyed by proxy name, with three texts.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

class Gelwick : public RowObject {
public:
    Gelwick() : RowObject(kGelwickProgId, ProxiesTable()) {
        using namespace gelwick_dispid;
        AddColumn(kText1, "Text1", proxies::kText1);
        AddColumn(kText3, "Text3", proxies::kText3);
        AddColumn(kText2, "Text2", proxies::kText2);
        AddSelect(kSelect);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewGelwick() { return new Gelwick; }

}  // namespace qy::moxl
