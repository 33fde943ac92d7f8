#pragma once
// The description file of the Applicom.dll stand-in, which sets up boards for a person's runs: the library
// reads the file named by QY_APPLICOM_BOARDS when it is loaded. One statement a line; '#' starts a comment.
//
//   board 1                      a board (1 to 8) with an empty database
//   channel 0 6                  channel (board - 1) x 4 + number, 0 to 31, and its protocol code (0 to 255)
//   equipment 0 5 2              on channel 0, equipment 5 of kind 2; "none" for the kind: no information
//   word 1 100 10 -20 30         board 1's words from address 100 (bit, byte, word, dword, float)
//   memory 0 5 word 40 7 8       equipment 5's (stated before) words from address 40 on channel 0 (the kinds
//                                as for a board)
//   latency 200                  microseconds spent in each call
//
// A channel or data line names a board stated before it.
#include <string_view>

#include "platform/applicom/applicom_state.h"

namespace qy::applicom {

// 0 and the simulation and latency the text describes, or the number of the first line refused.
int ParseDescription(std::string_view text, Simulation& out, unsigned& latencyMicroseconds);

}  // namespace qy::applicom
