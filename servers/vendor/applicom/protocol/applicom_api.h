#pragma once
// Applicom.dll, the board library, bound by name into ApplicomApi. Every argument goes by address; integers
// are 16-bit but the equipment addresses and transcyc's cells, which are 32-bit; the last argument is the
// status (0: success), which ApplicomStatusToError turns into a code.
//
// The library is opened per thread: a thread calls initbus before any other entry (45 otherwise) and exitbus
// when it is done. Load and Unload run in the thread that starts and stops the server, under its exclusive
// lock; the entry points may then be called from any thread that opened the library.
#include <string>

#include "platform/win32/library.h"
#include "platform/win32/types.h"

namespace qy::applicom {

using StatusFn = void (*)(short* status);
using MasterInfoFn = void (*)(short* channel, short* length, BYTE* area /*1024 bytes*/, short* status);
using EquipmentInfoFn = void (*)(short* channel, short* equipment, BYTE* area /*256 bytes*/, short* status);
using GetCycParamFn = void (*)(short* channel, short* number, BYTE* area, short* status);
using DestroyCycFn = void (*)(short* channel, short* first, short* howMany, short* status);
using CreateCycFn = void (*)(short* channel, short* number, short* period, short* one, short* standardType,
                             short* elementKind, short* equipment, short* count, LONG* address, short* pointWord,
                             short* minusOne, short* status);
using TransCycFn = void (*)(short* channel, short* number, short* count, short* elementKind, LONG* cells,
                            short* status);
using EquipmentWriteFn = void (*)(short* channel, short* equipment, short* count, LONG* address, void* data,
                                  short* status);
using DatabaseFn = void (*)(short* board, short* count, short* address, void* data, short* status);
// confdb, getevent, setevent, getpackbit and setpackbit are resolved (a release without them is not the one
// the server was built for) and never called.
using UnusedFn = void (*)();

// The area AppGetCycParam may fill: more than any release writes.
constexpr int kCycParamAreaBytes = 256;

struct ApplicomApi {
    StatusFn initbus = nullptr;
    StatusFn exitbus = nullptr;
    MasterInfoFn masterinfo = nullptr;
    EquipmentInfoFn EquipmentInfo = nullptr;
    GetCycParamFn AppGetCycParam = nullptr;
    DestroyCycFn AppDestroyCyc = nullptr;
    UnusedFn confdb = nullptr;
    UnusedFn getevent = nullptr;
    UnusedFn setevent = nullptr;
    CreateCycFn createcyc = nullptr;
    TransCycFn transcyc = nullptr;
    EquipmentWriteFn writepackbit = nullptr;
    EquipmentWriteFn writepackqbit = nullptr;
    EquipmentWriteFn writepackbyte = nullptr;
    EquipmentWriteFn writepackqbyte = nullptr;
    EquipmentWriteFn writeword = nullptr;
    EquipmentWriteFn writeqword = nullptr;
    EquipmentWriteFn writedword = nullptr;
    EquipmentWriteFn writefword = nullptr;
    DatabaseFn getbit = nullptr;
    UnusedFn getpackbit = nullptr;
    DatabaseFn getpackbyte = nullptr;
    DatabaseFn getword = nullptr;
    DatabaseFn getdword = nullptr;
    DatabaseFn getfword = nullptr;
    DatabaseFn setbit = nullptr;
    UnusedFn setpackbit = nullptr;
    DatabaseFn setpackbyte = nullptr;
    DatabaseFn setword = nullptr;
    DatabaseFn setdword = nullptr;
    DatabaseFn setfword = nullptr;
};

// The Applicom folder, HKEY_LOCAL_MACHINE "SOFTWARE\APPLICOM\SYSTEM" value "Path": 0 and the text (a missing
// value leaves out as it was), or 32800 when the key cannot be opened or the value is not a whole string.
DWORD ReadApplicomPath(std::string& out);

// The process's hold on Applicom.dll.
class ApplicomLibrary {
public:
    ApplicomLibrary() = default;
    ~ApplicomLibrary() { Unload(); }
    ApplicomLibrary(const ApplicomLibrary&) = delete;
    ApplicomLibrary& operator=(const ApplicomLibrary&) = delete;

    // Whole: every entry point is needed (the server). Available: the library is kept with the entry points it
    // has, the others null (the configuration library, which degrades without masterinfo or EquipmentInfo).
    enum class Binding { Whole, Available };
    // Loads "Applicom.dll" by its plain name, else from the Applicom folder, and resolves the 31 entry points:
    // 0 (also when it is loaded already), 32904 when it is found nowhere, 32905 when an entry point is
    // missing. Bound Whole, a library with a missing entry point is freed again, so that the next Load finds it
    // anew rather than answering 0 over a partial table; bound Available, it stays loaded.
    DWORD Load(Binding binding = Binding::Whole);
    void Unload();
    // Drops the hold without freeing the library, which stays mapped until the process ends: what a library's
    // own unload does, since it runs inside the loader, where a free would wait on the loader itself.
    void Abandon() {
        module_ = nullptr;
        api_ = ApplicomApi{};
    }
    bool Loaded() const { return module_ != nullptr; }
    // Every pointer is set while Loaded() after a Whole binding; an Available one may leave some null.
    const ApplicomApi& Api() const { return api_; }

private:
    HMODULE module_ = nullptr;
    ApplicomApi api_;
};

}  // namespace qy::applicom
