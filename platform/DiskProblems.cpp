/*
 * Sorts an errno into a kind of disk trouble and words that kind for the user, so a code added to
 * the switch in `troubleOf` gets its sentence from `words` with no change there.
 */
#include "platform/DiskProblems.h"

#include <cerrno>
#include <system_error>

namespace kestrova::DiskProblems {

Trouble troubleOf(int err) {
    switch (err) {
        case EROFS: return Trouble::readOnly;
        // A used-up quota counts as full even where the disk has room left: freeing space helps in
        // both cases.
        case ENOSPC:
        case EDQUOT: return Trouble::full;
        // A disk failing, or a network or FUSE home whose server or connection is gone.
        case EIO:
        case ENOTCONN:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECONNRESET:
        case ECONNABORTED: return Trouble::noAnswer;
        // EACCES or ENOENT, for example, ends here, and `words` then gives an empty string.
        default: return Trouble::none;
    }
}

std::string words(const std::string& disk, int err) {
    switch (troubleOf(err)) {
        case Trouble::readOnly: return disk + " is read-only. Once that disk can be written, try again.";
        case Trouble::full: return disk + " is full. Once some space is free there, try again.";
        case Trouble::noAnswer:
            // Many codes share this kind, so the system's own text for `err` keeps ESTALE and
            // ETIMEDOUT apart.
            return disk + " did not answer (" + std::error_code(err, std::generic_category()).message() +
                   "). Once it answers again (a home on the network needs its connection), try again.";
        case Trouble::none: break;
    }
    return {};
}

}  // namespace kestrova::DiskProblems
