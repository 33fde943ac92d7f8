#pragma once
// CGefs90eDevice: one Ethernet controller. It opens its own toolkit session when it is built (a controller
// that cannot be reached at start-up makes the device fail to load, with the connection's status) and
// closes it when it is destroyed; every device shares the server's one manager.
//
// Batching: PrepareTask, handed a due advise of a batchable item, joins the device's other due advises of
// batchable items into one address-list read, in listing order, as long as the batch stays within the
// controller model's limits (ge_controller_model.h); it stops at the first advise that would pass them.
// The members leave the queue for that one read and each receives its slice; their advise cycles queue
// them again. A session that refuses a list as too long takes only short lists from then on.
//
// Threads: built and destroyed in the loading thread; PrepareTask runs in the worker and holds the
// task-list lock (and, inside it, the queue's lock through RemoveTask) only while it picks members. The
// session number is fixed after construction.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "framework/objects/device.h"
#include "framework/tasks/batch_members.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_controller_model.h"
#include "servers/ge-ethernet/durnholt/protocol/ge_item_address.h"
#include "platform/win32/types.h"

namespace qy {
struct DeviceRow;
}

namespace qy::durnholt {

class CGefs90eIOPoint;

class CGefs90eDevice : public CDevice {
public:
    // From a Devices row: name (column 0), address (3), model text (2), port (7). Throws 32817 for an
    // unknown model, the manager's status, or the connection's status.
    explicit CGefs90eDevice(const DeviceRow& row);

    LONG Session() const noexcept { return session_; }
    ge::ControllerModel Model() const noexcept { return model_; }
    const std::string& Port() const noexcept { return port_; }
    // The toolkit's byte length of a memory read on the session (negative: the toolkit's refusal).
    long RequestLength(const ge::MemoryRead& read) const;

    CTask* PrepareTask(CTask* picked) override;
    // An advise of a batchable item that fits in a list: one group, one position, so the list offers such
    // advises in listing order.
    std::optional<BatchPlace> BatchPlaceOf(CTask* task) override;

protected:
    ~CGefs90eDevice() override;

private:
    // The batch on picked and members, or null when it cannot be built (the caller puts the members back).
    CTask* BuildBatch(CTask* picked, const std::vector<const CGefs90eIOPoint*>& items, DWORD bytes,
                      BatchMembers& members);
    ge::BatchBudget NewBudget() const noexcept;

    std::string port_;
    LONG session_ = 0;
    ge::ControllerModel model_ = ge::ControllerModel::Series9070;
    // Set in the worker when the session refused a list as too long; read there too.
    std::atomic<bool> shortLists_{false};
};

// The item of an advise that may join a batch, or null.
const CGefs90eIOPoint* BatchableItem(CTask* task);

}  // namespace qy::durnholt
