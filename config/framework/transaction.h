#pragma once
// Transaction: one IManager transaction as a scope. Begun on construction; Commit ends it; a scope left
// without a commit (an exception on the way) rolls it back, and a failing rollback is swallowed so that
// the first failure is the one reported. The wrappers it writes through must not outlive the manager.
#include "framework/configload/configdb/imanager.h"

namespace qy::cfg {

class Transaction {
public:
    explicit Transaction(const IManager& manager) : manager_(manager) { manager_.BeginTrans(); }
    ~Transaction() {
        if (open_) {
            try {
                manager_.Rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        manager_.CommitTrans();
        open_ = false;
    }

private:
    const IManager& manager_;
    bool open_ = true;
};

}  // namespace qy::cfg
