#pragma once
// CTestIOPoint: one simulation item. A generator item (RANDOM, LINE, SINE) computes its value when it is
// read, from chance or from the time since its task was created (an advise follows its function from
// t = 0 at the Advise call); a memory item (FLOAT32, INT32) reads and writes one cell of its device.
// The native and requested types are equal, so the framework copies results without conversion.
//
// Threads: DoRead and DoWrite run on the worker of the device's resource; the definition does not change
// after construction.
#include <string>

#include "framework/objects/io_point.h"
#include "framework/configload/config_load.h"
#include "servers/serial/yarrock/item_definition.h"

namespace qy::yarrock {

class CTestDevice;

class CTestIOPoint : public CIOPoint {
public:
    // From an Items row, then the item string is parsed (the device lookup's or the parse's status is
    // thrown; see ParseItem in item_definition.h).
    explicit CTestIOPoint(const ItemRow& row);
    // From CreateIOPoint's arguments; the item string is kept upper-cased.
    CTestIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    // Generators: the value in the native type (32825 and no data when it has no integer form); memory
    // items: the cell's raw word. Quality 3 on success.
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    // Memory items: the slot's word into the cell, quality 3. Generators: 32820 with quality 1.
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    DWORD CompleteIO(CCommMgr* manager, CTask* task) override;
    BOOL ConvertsOnRead() override;

    const ItemDefinition& Definition() const noexcept { return definition_; }

protected:
    ~CTestIOPoint() override;

private:
    CTestDevice& TestDevice() const;
    DWORD ReadGenerator(CCommMgr* manager, CTask* task);
    DWORD ReadCell(CTask* task);

    ItemDefinition definition_;
};

}  // namespace qy::yarrock
