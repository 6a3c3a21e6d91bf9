/*
 * Tells a file's first insertion from repeats under one shard's lock.
 */
#include "platform/InodeSet.h"

namespace kestrova {

bool InodeSet::insert(InodeKey key) {
    // Equal keys always share a shard: inode 70 goes to 6.
    const std::size_t shard = key.inode % kShards;
    std::lock_guard lock(locks_[shard]);
    return shards_[shard].insert(key).second;
}

}  // namespace kestrova
