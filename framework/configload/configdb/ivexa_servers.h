#pragma once
// IVEXAServers: one row of the servers table, keyed by server name. Select(FALSE, name) selects an existing
// row and throws when there is none; Select(TRUE, name) creates it and throws SCODE 0x8004025D when it
// exists. Gets and puts work on the selected row.
#include "framework/configload/configdb/row_wrapper.h"

class IVEXAServers : public RowWrapper {
public:
    void Select(BOOL create, const std::string& server) const;
    std::string GetConfigToolPath() const;
    void SetConfigToolPath(const std::string& path) const;
    std::string GetLaunchPath() const;
    void SetLaunchPath(const std::string& path) const;
    std::string GetCategory() const;
    void SetCategory(const std::string& category) const;
    BOOL GetServerFlag() const;
    void SetServerFlag(BOOL flag) const;
    void Delete(const std::string& server) const;
};
