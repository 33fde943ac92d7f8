#pragma once
// IGelwick: one proxy row, keyed by proxy name, with three texts. Select as IVEXAServers.
#include "framework/configload/configdb/row_wrapper.h"

class IGelwick : public RowWrapper {
public:
    void Select(BOOL create, const std::string& proxy) const;
    void Delete(const std::string& proxy) const;
    std::string GetText1() const;
    void SetText1(const std::string& text) const;
    std::string GetText2() const;
    void SetText2(const std::string& text) const;
    std::string GetText3() const;
    void SetText3(const std::string& text) const;
};
