#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrova::ActionTests {

// Which of our processes the self-test may take for a running Calculator;
// empty: every one. Tests keep it to the processes they started, so what
// else runs on the machine changes nothing.
using ProcessScope = std::function<bool(std::int32_t pid)>;

// The process-fix self-test: quits and relaunches Calculator (the bundle
// "com.apple.calculator", left alone when it already runs), stops two test
// processes of which one ignores SIGTERM, and never restarts anything; at
// the end everything the Calculators it started ran is ended. One line per
// check on standard output; true when no check failed. Runs its own event
// loop on the calling (main) thread.
bool run(ProcessScope scope = {});

// The pid a background shell printed: a decimal after trimming, above 1 (a
// "-1" or "0" handed to kill would reach every process of ours or our whole
// group); none otherwise. Public for tests.
std::optional<std::int32_t> parsePid(const std::string& shellOutput);

}  // namespace kestrova::ActionTests
