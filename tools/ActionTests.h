#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::ActionTests {

// The process-fix self-test: quits and relaunches Calculator (the bundle
// "com.apple.calculator", left alone when it already runs), stops two test
// processes of which one ignores SIGTERM, and never restarts anything. One
// line per check on standard output; true when no check failed. Runs its
// own event loop on the calling (main) thread.
bool run();

// The pid a background shell printed: a decimal after trimming, above 1 (a
// "-1" or "0" handed to kill would reach every process of ours or our whole
// group); none otherwise. Public for tests.
std::optional<std::int32_t> parsePid(const std::string& shellOutput);

}  // namespace kestrova::ActionTests
