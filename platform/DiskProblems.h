#pragma once

#include <string>

// What the user reads when the disk itself stopped a change: one rule for
// every act that writes (a move to the Trash, an emptying, a deletion), so
// each says alike that a disk is read-only, full or not answering.
namespace kestrova::DiskProblems {

enum class Trouble { none, readOnly, full, noAnswer };

// What the errno `err` says of the disk; `none` where it says nothing of it.
Trouble troubleOf(int err);

// What `disk` (as the sentence names it: "the disk it is on") did, and when
// to try again, beginning with `disk`; empty where `err` says nothing of it.
std::string words(const std::string& disk, int err);

}  // namespace kestrova::DiskProblems
