// IGenericResource: one row of the communication-resource table, keyed by resource name and server type.
#include "platform/moxl/automation_objects.h"
#include "platform/moxl/moxl_contract.h"
#include "platform/moxl/row_object.h"

namespace qy::moxl {

namespace {

class GenericResource : public RowObject {
public:
    GenericResource() : RowObject(kGenericResourceProgId, GenericResourcesTable()) {
        using namespace generic_resource_dispid;
        AddColumn(kName, "Name", generic_resources::kResourceName);
        AddSelect(kSelect);
        AddColumn(kType, "Type", generic_resources::kType);
        AddColumn(kSettings, "Settings", generic_resources::kSettings);
        AddDelete(kDelete);
    }
};

}  // namespace

IDispatch* NewGenericResource() { return new GenericResource; }

}  // namespace qy::moxl
