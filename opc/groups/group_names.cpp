/*
 * Turns one freshly allocated id into a default group name.
 */
#include "opc/groups/group_names.h"

#include "opc/groups/id_mgr.h"

namespace qy::opc {

std::u16string MakeDefaultGroupName() {
    std::uint32_t id = AllocateId();
    std::u16string name = u"$Group_";
    // The body runs before the test; id 120 gives $Group_021$.
    do {
        name.push_back(static_cast<char16_t>(u'0' + id % 10));
        id /= 10;
    } while (id != 0);
    name.push_back(u'$');
    return name;
}

}  // namespace qy::opc
