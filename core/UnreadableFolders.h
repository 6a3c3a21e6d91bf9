#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// Folders inside the home folder that a scan or a measurement could not
// list, so what they hold is missing from it: the first few in path order
// and how many there were in all.
struct UnreadableFolders {
    static constexpr std::size_t kept = 3;

    std::vector<std::string> first;  // at most `kept`, in byte order
    int count = 0;
    // More were met than a log tells apart: `count` may hold one of them
    // twice, and only `told` of them are known to differ.
    bool capped = false;
    static constexpr int told = 4096;

    bool empty() const { return count < 1; }
    bool operator==(const UnreadableFolders&) const = default;
};

// Gathers the unreadable folders one walk meets, from any of its threads:
// each folder strictly inside the home counted once (the home itself has a
// message of its own), whichever part of the walk met it.
class UnreadableLog {
public:
    explicit UnreadableLog(std::string home);
    UnreadableLog(const UnreadableLog&) = delete;
    UnreadableLog& operator=(const UnreadableLog&) = delete;

    void add(const std::string& path);
    UnreadableFolders folders() const;

private:
    // A home of a million closed folders must not hold a million paths:
    // past this many, the smallest are kept and each one met only adds to
    // the count.
    static constexpr std::size_t remembered = UnreadableFolders::told;

    mutable std::mutex lock_;
    std::string home_;
    std::set<std::string> seen_;
    int beyond_ = 0;
};

}  // namespace kestrova
