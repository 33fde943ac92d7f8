// Registry key paths, value names and hive names as callers pass them.
#include <string>
#include <vector>

#include "fuzz/reply_stream.h"
#include "platform/win32/registry_tree.h"

// Uses one text as a key path, a value name and a hive name. A path that splits is built as a
// chain of subkeys and must then be found again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qy::reg;
    const std::string_view text = qy::fuzz::AsText(data, size);
    std::vector<std::string> parts;
    if (SplitKeyPath(text, parts) == 0) {
        Tree tree;
        Key* key = &tree.Root(Hive::LocalMachine);
        for (const std::string& part : parts) key = &key->AddSubkey(part);
        // Compares pointers: the lookup must reach the very key just added, not an equal one.
        if (tree.Find(Hive::LocalMachine, parts) != key) qy::fuzz::Violated();
    }
    CheckValueName(text);
    Hive hive;
    HiveFromName(text, hive);
    // Folding must keep the length.
    if (FoldName(text).size() != text.size()) qy::fuzz::Violated();
    return 0;
}
