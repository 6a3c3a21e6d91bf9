#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace kestrova {

// A file's identity on this machine: (device, inode). Never combined into one
// number, so no two files can collide.
struct InodeKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const InodeKey&) const = default;
};

struct InodeHash {
    std::size_t operator()(const InodeKey& k) const noexcept {
        return std::hash<std::uint64_t>()(k.inode * 0x9e3779b97f4a7c15ULL ^ k.device);
    }
};

// Hard-linked files already counted in one measurement, safe to share among
// threads: 32 shards with a lock each, so parallel walks rarely wait.
class InodeSet {
public:
    // True when the file was not in the set yet (it is now).
    bool insert(InodeKey key);
    bool insert(std::uint64_t device, std::uint64_t inode) { return insert(InodeKey{device, inode}); }

private:
    static constexpr std::size_t kShards = 32;
    std::array<std::unordered_set<InodeKey, InodeHash>, kShards> shards_;
    std::array<std::mutex, kShards> locks_;
};

}  // namespace kestrova
