/*
 * Steps the generator behind RANDOM; seed 1 first gives 41.
 */
#include "servers/serial/yarrock/random_source.h"

namespace qy::yarrock {

int CrtRandom::Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

}  // namespace qy::yarrock
