#include "platform/TrashProblems.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kestrova {
namespace {

std::string raw(int err) { return std::error_code(err, std::generic_category()).message(); }

const std::string kInfo = "/home/ana/.local/share/Trash/info";
const std::string kTrash = "/home/ana/.local/share/Trash";
const std::string kEntry = "/home/ana/.local/share/Trash/files/big.iso";

// The words after "“big.iso” could not be moved to the Trash: " (the
// record), "The Trash folder … could not be made: " and "<where>: " (the
// emptying), for each kind of failure.
struct Kind {
    int err;
    std::string record, folder, emptied;
};

const Kind kKinds[] = {
    {ENOSPC, "the disk the Trash is on is full. Once some space is free there, try again.",
     "the disk it goes on is full. Once some space is free there, try again.",
     "the disk the Trash is on is full. Once some space is free there, try again."},
    {EDQUOT, "the disk the Trash is on is full. Once some space is free there, try again.",
     "the disk it goes on is full. Once some space is free there, try again.",
     "the disk the Trash is on is full. Once some space is free there, try again."},
    {EROFS, "the disk the Trash is on is read-only. Once that disk can be written, try again.",
     "the disk it goes on is read-only. Once that disk can be written, try again.",
     "the disk the Trash is on is read-only. Once that disk can be written, try again."},
    {EACCES, "you may not change the Trash's folder " + kInfo + ". Once you may write to that folder, try again.",
     "you may not change it or a folder above it. Once you may, try again.",
     "you may not change it or the folder it is in. Once you may, try again."},
    {EPERM,
     "the Trash's folder " + kInfo + " is protected against changes. Its owner or an administrator can lift that.",
     "it, or a folder above it, is protected against changes. Its owner or an administrator can lift that.",
     "it, or the folder it is in, is protected against changes. Its owner or an administrator can lift that."},
    {ENOTCONN,
     "the disk the Trash is on did not answer (" + raw(ENOTCONN) +
         "). Once it answers again (a home on the network needs its connection), try again.",
     "the disk it goes on did not answer (" + raw(ENOTCONN) +
         "). Once it answers again (a home on the network needs its connection), try again.",
     "the disk the Trash is on did not answer (" + raw(ENOTCONN) +
         "). Once it answers again (a home on the network needs its connection), try again."},
    {EIO,
     "the disk the Trash is on did not answer (" + raw(EIO) +
         "). Once it answers again (a home on the network needs its connection), try again.",
     "the disk it goes on did not answer (" + raw(EIO) +
         "). Once it answers again (a home on the network needs its connection), try again.",
     "the disk the Trash is on did not answer (" + raw(EIO) +
         "). Once it answers again (a home on the network needs its connection), try again."},
    {ENOENT, "the Trash's folder " + kInfo + " was removed meanwhile. Try again.", raw(ENOENT) + ".",
     raw(ENOENT) + "."},
    // Nothing the user can act on: the system's own text, after what failed.
    {EBADMSG,
     "the Trash could not be written (" + raw(EBADMSG) +
         "). It is still where it was; deleting it instead frees its space.",
     raw(EBADMSG) + ".", raw(EBADMSG) + "."},
};

TEST(TrashProblems, EachKindOfFailureSaysWhatToDo) {
    for (const auto& k : kKinds) {
        SCOPED_TRACE(raw(k.err));
        EXPECT_EQ(TrashProblems::recordNotWritten("big.iso", kInfo, k.err),
                  "\xE2\x80\x9C" "big.iso\xE2\x80\x9D could not be moved to the Trash: " + k.record);
        EXPECT_EQ(TrashProblems::folderNotReady(kTrash, true, k.err),
                  "The Trash folder " + kTrash + " could not be made: " + k.folder);
        EXPECT_EQ(TrashProblems::notEmptied(kEntry, k.err), kEntry + ": " + k.emptied);
    }
}

// Opening a Trash that is there (to put back) speaks of the disk it is on.
TEST(TrashProblems, AFolderOpenedSpeaksOfTheDiskItIsOn) {
    EXPECT_EQ(TrashProblems::folderNotReady(kTrash, false, ETIMEDOUT),
              "The Trash folder " + kTrash + " could not be opened: the disk it is on did not answer (" +
                  raw(ETIMEDOUT) + "). Once it answers again (a home on the network needs its connection), try again.");
}

// Where the user can act, every move into or out of the Trash and every
// emptying names what to do, not the system's text; where the user cannot,
// that text is all there is to say.
TEST(TrashProblems, TheSystemsTextOnlyWhereNothingElseFits) {
    struct Case {
        int err;
        bool words;  // the user can act on it
    };
    const Case cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EROFS, true}, {EACCES, true}, {EPERM, true},
                          {EBADMSG, false}, {ELOOP, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(raw(c.err));
        for (const std::string& said :
             {TrashProblems::notMoved("big.iso", c.err), TrashProblems::notPutBack(c.err),
              TrashProblems::recordNotWritten("big.iso", kInfo, c.err),
              TrashProblems::folderNotReady(kTrash, true, c.err), TrashProblems::notEmptied(kEntry, c.err),
              TrashProblems::trashNotEmptied(kTrash, c.err)})
            EXPECT_EQ(said.find(raw(c.err)) == std::string::npos, c.words) << said;
    }
}

}  // namespace
}  // namespace kestrova
