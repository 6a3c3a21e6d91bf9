#include "core/TrashTwins.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using FileClone::BlockRun;
using TrashTwins::FileRuns;

// Of the moved entry's shared blocks, only what a second file holds counts,
// once however many hold it: a file's own overlapping runs are one holder,
// a compressed extent is told by its start, and blocks only other entries
// share are not the moved entry's.
TEST(TrashTwins, CountsTheMovedEntrysBlocksASecondFileHoldsOnce) {
    const struct {
        const char* name;
        std::vector<FileRuns> files;
        std::int64_t held;
    } cases[] = {
        {"nothing else in the Trash", {{{{0, 100}}, true}}, 0},
        {"its copy in the Trash", {{{{0, 100}}, true}, {{{0, 100}}, false}}, 100},
        {"part of it in the other copy", {{{{0, 100}}, true}, {{{60, 100}}, false}}, 40},
        {"two copies besides count once",
         {{{{0, 100}}, true}, {{{0, 100}}, false}, {{{0, 100}}, false}},
         100},
        {"a file's own runs overlapping", {{{{0, 100}, {50, 100}}, true}}, 0},
        {"two files of the entry share", {{{{0, 100}}, true}, {{{0, 30}}, true}}, 30},
        {"other entries share among themselves",
         {{{{500, 10}}, true}, {{{0, 100}}, false}, {{{0, 100}}, false}},
         0},
        {"a compressed extent read twice by one file", {{{{0, 128, true}, {0, 64, true}}, true}}, 0},
        {"a compressed extent in its copy, the longer read counting",
         {{{{0, 64, true}}, true}, {{{0, 128, true}}, false}},
         128},
        {"a compressed extent others start inside", {{{{0, 128, true}}, true}, {{{4, 128, true}}, false}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TrashTwins::heldTwice(c.files), c.held) << c.name;
}

}  // namespace
}  // namespace kestrova
