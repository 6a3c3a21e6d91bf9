#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

// How to start the built program for an end-to-end run.
struct Launch {
    std::vector<std::string> args{};
    std::map<std::string, std::string> env{};  // set; an empty value sets the empty text
    std::vector<std::string> unset{};
    int stdoutFd = -1;           // the child's standard output; -1: captured into `out`
    bool ignoreSigpipe = false;  // start the child with SIGPIPE ignored, as some parents leave it
    int user = -1;               // run as this user and group id (root only); -1: as we are
    // Far beyond any report on a fixture home; only a hang gets near it.
    std::chrono::seconds deadline{120};
};

struct Outcome {
    int status = -1;        // exit status; -1 when the child did not exit by itself
    int signal = 0;         // the signal that ended it, else 0
    bool timedOut = false;  // still running at the deadline: killed, and the run fails
    std::string out, err;   // standard output (when captured) and standard error
};

// Runs the kestrova binary with stdin from /dev/null. A child still running
// after a generous deadline is killed, so a hang fails the test instead of
// stalling the suite.
Outcome runKestrova(const Launch& launch);

}  // namespace kestrova::test
