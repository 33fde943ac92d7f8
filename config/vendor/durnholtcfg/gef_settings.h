#pragma once
// GEF_CFG.INI as the GE configuration library keeps it: a port's section holds TYPE, a device's IP_ADDR
// (ports and devices share the file's one name space, whose sections compare without regard to ASCII case),
// and [HCT_Timeout] holds the toolkit's time-outs, which the library never touches. File, section and key
// names are the toolkit's own (servers/ge-ethernet/toolkit/settings_file.h), so what is written here is what
// the device server reads.
//
// The writes never put into the file a text it cannot give back as written: names and values are checked
// first (SectionNameProblem, AddressProblem). Every call reads or writes the file afresh; on the
// configuration utility's thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/oleauto.h"

namespace qy::durnholtcfg {

// The value of key in section, or nothing when the section has no such key. Presence is decided from the
// section's key list, so no value is ever taken for a missing key.
std::optional<std::string> ReadSetting(const std::string& section, const char* key);
bool SectionHolds(const std::string& section, const char* key);

// False when the file could not be written.
bool DeleteSection(const std::string& section);
bool WriteSetting(const std::string& section, const char* key, const std::string& value);

// Whether two names are one section of the file.
bool SameSection(std::string_view a, std::string_view b);

// Why a port or device name cannot own a section of its own.
enum class NameProblem {
    None,
    Timeout,  // the toolkit's time-out section, in any case
    NotHeld,  // the file cannot hold it as a section name: a line break, "]", blanks around it
};
NameProblem SectionNameProblem(std::string_view name);

// Why an IP_ADDR text cannot be stored as typed: longer than the toolkit reads, a line break, blanks
// around it or quotes around it (which a reader strips). nullopt when it can.
enum class AddressProblem { TooLong, NotHeld };
std::optional<AddressProblem> CheckAddressText(std::string_view text);

// Removes a record's section after its row went: the whole section, unless it also holds the other kind's
// key (a port and a device of one name), in which case only the record's own key goes. False when the file
// could not be written.
bool ForgetRecord(const std::string& name, const char* ownKey, const char* otherKey);

// The list queries' repairs, on their rows (field, row). Ports: a port of the database whose section has no
// TYPE gets its section written afresh with TYPE=TCPIP_ETH. Devices (fields name, address): a device whose
// section has no IP_ADDR gets it written afresh with IP_ADDR = the row's address (empty when that is no
// text). Passed over: names that cannot own a section, a section holding the other kind's key (the two rows
// clash; the dialogs refuse the name when one of them is edited), and an address the file cannot hold.
// Throws std::runtime_error when the file cannot be written.
void RepairPortSections(const VARIANT& rows);
void RepairDeviceSections(const VARIANT& rows);

}  // namespace qy::durnholtcfg
