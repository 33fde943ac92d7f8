#pragma once
// COmronIOPoint: one Host Link item, words, bits or timer/counter flags of one data area of one controller.
// It builds its read command once, and runs its reads and writes (the monitor-mode set-up first when the
// controller needs it) through the serial manager of its device. A bit item reads whole words and keeps its
// own bit; a batch's block item (whole-word) keeps the words whole for its members.
//
// Threads: constructed in the loading or calling thread (a block item in the worker); DoRead and DoWrite run
// only on the worker of the device's communication manager, one transfer at a time per resource.
#include <cstdint>
#include <string>

#include "framework/objects/io_point.h"
#include "servers/kit/unit_io_point.h"
#include "servers/serial/baskel/protocol/hostlink_item.h"
#include "servers/serial/baskel/protocol/hostlink_transfer.h"

namespace qy::baskel {

class COmronDevice;

class COmronIOPoint : public kit::CUnitIOPoint {
public:
    // From an Items row, and from CreateIOPoint's arguments. Both throw the parse's status: 33096 a device
    // that is no Host Link device, 33098 a bad unit or word, 33097 no address, 32898 an unsupported type,
    // 33100 an unknown area, 33099 a bad bit, 33101 a bad count.
    explicit COmronIOPoint(const ItemRow& row);
    COmronIOPoint(const std::string& device, const std::string& item, DWORD count, VARTYPE type);
    // A batch's block item: words delivered whole.
    struct Block {};
    COmronIOPoint(Block, const std::string& device, const std::string& item, DWORD count, VARTYPE type);

    DWORD GetAddress() override { return static_cast<DWORD>(word_); }
    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    // The transfers set the quality themselves.
    DWORD CompleteIO(CCommMgr*, CTask*) override { return 0; }
    BOOL ConvertsOnRead() override { return kind_ == hostlink::ItemKind::Bit && !wholeWord_ ? TRUE : FALSE; }
    // Each 16-bit raw word becomes 1 when the item's bit is set in it, else 0.
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    hostlink::Area Area() const noexcept { return area_; }
    hostlink::ItemKind Kind() const noexcept { return kind_; }
    long Word() const noexcept { return word_; }
    const std::string& ReadRequest() const noexcept { return readCommand_; }

protected:
    ~COmronIOPoint() override;

private:
    void ParseAddress();
    COmronDevice* TransferDevice(CCommMgr* manager, CTask* task) const;
    // values: a read's values, stored when it is done; null for a write, whose slot is the caller's data.
    DWORD Finish(CTask* task, COmronDevice& device, const hostlink::Outcome& outcome, const std::uint16_t* values);

    bool wholeWord_ = false;
    long forceMode_ = 1;
    hostlink::Area area_ = hostlink::Area::DM;
    hostlink::ItemKind kind_ = hostlink::ItemKind::Word;
    long word_ = 0;
    int unit_ = 0;
    int bit_ = 0;
    std::string readCommand_;
    std::size_t writeFrameCount_ = 0;
};

}  // namespace qy::baskel
