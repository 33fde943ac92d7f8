#pragma once
// What the machine remembers between installations: the installed products with their names and feature
// states, and the products that use each component (its clients). Kept in the platform registry under
// HKLM "Software\QY-Servers\Installer", so separate runs of one process or several see the same machine.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/msi/msi_api.h"

namespace qy::msi::machine {

std::optional<std::string> ProductName(const std::string& productCode);
// Registers (or renames) an installed product with the final state of each of its features.
void RegisterProduct(const std::string& productCode, const std::string& name,
                     const std::map<std::string, INSTALLSTATE>& features);
void UnregisterProduct(const std::string& productCode);
std::map<std::string, INSTALLSTATE> FeatureStates(const std::string& productCode);

// Clients in the order they were first added; product codes compare without regard to case.
std::vector<std::string> Clients(const std::string& componentId);
void AddClient(const std::string& componentId, const std::string& productCode);
void RemoveClient(const std::string& componentId, const std::string& productCode);

}  // namespace qy::msi::machine
