/*
 * Checks an item address through an outside syntax library and turns the result into item fields.
 * CheckApplicomItem picks the protocol and syntax, VerifyItemAddress names the library and runs it
 * on a fresh descriptor, and ReadItemDescriptor interprets what came back. Loaded libraries sit in
 * one process-wide map, whose mutex covers loading, the call itself and the release.
 */
#include "servers/vendor/applicom/protocol/applicom_item_check.h"

#include <map>
#include <mutex>
#include <string>

#include "framework/base/status_codes.h"
#include "platform/win32/library.h"
#include "servers/vendor/applicom/protocol/applicom_api.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"
#include "servers/vendor/applicom/protocol/applicom_syntax.h"

namespace qy::applicom {
namespace {

using qy::status::kGeneralFailure;
using qy::status::kItemTooLarge;

using VerifyItemFn = int (*)(const char* text, void* descriptor, int flag);

struct Loaded {
    HMODULE module;
    VerifyItemFn verify;
};

// At most the twelve libraries of the syntax table, each held once.
class Libraries {
public:
    DWORD Verify(const std::string& name, const char* text, ItemDescriptor& d) {
        std::lock_guard lock(mutex_);
        auto it = loaded_.find(name);
        if (it == loaded_.end()) {
            HMODULE module = LoadLibrary(name.c_str());
            if (module == nullptr) {
                std::string folder;
                ReadApplicomPath(folder);
                if (!folder.empty()) module = LoadLibrary((folder + "\\" + name).c_str());
            }
            // A failed load is not remembered, so the next check that needs this library tries
            // again.
            if (module == nullptr) return kGeneralFailure;
            auto verify = reinterpret_cast<VerifyItemFn>(GetProcAddress(module, "VerifyItem"));
            if (verify == nullptr) {
                FreeLibrary(module);
                return kGeneralFailure;
            }
            it = loaded_.emplace(name, Loaded{module, verify}).first;
        }
        // Called with the lock still held, so Release cannot unload the library in the middle of a
        // check.
        return VerdictToError(it->second.verify(text, d.bytes.data(), 1));
    }

    // Clearing the map lets a later Verify load the libraries anew. Destroying the map alone frees
    // none of them.
    void Release() {
        std::lock_guard lock(mutex_);
        for (auto& [name, library] : loaded_) FreeLibrary(library.module);
        loaded_.clear();
    }

private:
    std::mutex mutex_;
    std::map<std::string, Loaded> loaded_;
};

Libraries& TheLibraries() {
    static Libraries libraries;
    return libraries;
}

}  // namespace

DWORD VerifyItemAddress(const char* text, ItemDescriptor& out, int protocol, int syntax) {
    if (text == nullptr) return kGeneralFailure;
    const std::string_view name = ItemSyntaxLibraryName(protocol, syntax);
    if (name.empty()) return status::kUnknownSyntax;
    // The library writes straight into the bytes, so it is given a local descriptor and a refused
    // text leaves out alone.
    ItemDescriptor d = ItemDescriptor::Initial();
    const DWORD result = TheLibraries().Verify(std::string(name), text, d);
    if (result == 0) out = d;
    return result;
}

DWORD CheckApplicomItem(const char* text, ItemMode mode, int protocol, int syntax, DWORD elementCount,
                        ItemFields& out) {
    ItemDescriptor d;
    const bool local = mode == ItemMode::Local;
    if (const DWORD result = VerifyItemAddress(text, d, local ? 0 : protocol, local ? 0 : syntax); result != 0)
        return result;
    ItemFields fields;
    if (const DWORD result = ReadItemDescriptor(d, mode, fields); result != 0) return result;
    // A descriptor count of 10 refuses a point of 8 elements and accepts one of 10 or 12.
    if (elementCount < fields.count) return kItemTooLarge;
    out = fields;
    return 0;
}

void ReleaseItemSyntaxLibraries() { TheLibraries().Release(); }

}  // namespace qy::applicom
