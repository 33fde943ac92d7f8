/*
 * Owns the process's one netlib table; binding again first releases what the table held, then
 * loads anew.
 */
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_netlib.h"

namespace qy::farrendel {
namespace {

modbusplus::NetlibApi bound;

}  // namespace

const modbusplus::NetlibApi& Netlib() noexcept { return bound; }

DWORD BindNetlib() {
    UnbindNetlib();
    return modbusplus::LoadNetlib(bound);
}

void UnbindNetlib() { modbusplus::FreeNetlib(bound); }

}  // namespace qy::farrendel
