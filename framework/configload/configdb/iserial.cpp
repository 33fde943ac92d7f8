/*
 * Reads and writes a serial resource by late-bound calls, numbers as LONG and the port as text.
 * The class has no fields of its own: which row is meant is state of the attached object, so
 * Select has to come before the gets and puts.
 */
#include "framework/configload/configdb/iserial.h"

#include "platform/moxl/moxl_contract.h"

using namespace qy::moxl::serial_dispid;

LONG ISerial::GetParity() const { return GetLong(kParity); }
void ISerial::SetParity(LONG parity) const { SetLong(kParity, parity); }
LONG ISerial::GetBaudRate() const { return GetLong(kBaudRate); }
void ISerial::SetBaudRate(LONG baudRate) const { SetLong(kBaudRate, baudRate); }
LONG ISerial::GetDataBits() const { return GetLong(kDataBits); }
void ISerial::SetDataBits(LONG dataBits) const { SetLong(kDataBits, dataBits); }
LONG ISerial::GetStopBits() const { return GetLong(kStopBits); }
void ISerial::SetStopBits(LONG stopBits) const { SetLong(kStopBits, stopBits); }
LONG ISerial::GetTimeout() const { return GetLong(kTimeout); }
// Each put is a separate call, so a failure part way leaves the earlier puts already sent.
void ISerial::SetTimeout(LONG milliseconds) const { SetLong(kTimeout, milliseconds); }
std::string ISerial::GetPort() const { return GetText(kPort); }
void ISerial::SetPort(const std::string& port) const { SetText(kPort, port); }
void ISerial::Select(BOOL create, const std::string& resource) const {
    SetParamProperty(kSelect, create != FALSE, resource);
}
void ISerial::Delete(const std::string& resource) const { InvokeMethod(kDelete, resource); }
