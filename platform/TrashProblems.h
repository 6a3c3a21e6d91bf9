#pragma once

#include <string>

// What the user reads when a move into or out of the Trash fails, with what
// they can do about it. The move itself never replaces anything nor loses
// what it moves, so what failed is still where it was.
namespace kestrova::TrashProblems {

// `name` could not be moved into the Trash; `err` is the move's errno.
std::string notMoved(const std::string& name, int err);
// A trashed entry could not be put back; `err` is the move's errno.
std::string notPutBack(int err);
// The entry under a trashed one's name could not be read well enough to tell
// whether it is that one (a network home not answering, say).
std::string notToldApart();

}  // namespace kestrova::TrashProblems
