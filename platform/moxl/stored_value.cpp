#include "platform/moxl/stored_value.h"

#include <strings.h>

namespace qy::moxl {

namespace {

struct KindName {
    ColumnKind kind;
    const char* declared;
};

// Any has no declared type on purpose: a column without one keeps every value exactly as stored, where a
// declared type would give it an affinity that turns text such as "05" into the number 5.
constexpr KindName kKindNames[] = {
    {ColumnKind::Any, ""},          {ColumnKind::Text, "TEXT"},      {ColumnKind::Short, "SMALLINT"},
    {ColumnKind::Long, "INTEGER"},  {ColumnKind::Bool, "BOOLEAN"},   {ColumnKind::Double, "DOUBLE"},
    {ColumnKind::Blob, "BLOB"},
};

}  // namespace

const char* DeclaredType(ColumnKind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) return entry.declared;
    }
    return "";
}

ColumnKind KindFromDeclaredType(const char* declared) {
    if (declared == nullptr || *declared == '\0') return ColumnKind::Any;
    for (const KindName& entry : kKindNames) {
        if (strcasecmp(entry.declared, declared) == 0) return entry.kind;
    }
    return ColumnKind::Any;
}

}  // namespace qy::moxl
