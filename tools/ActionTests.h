#pragma once

namespace kestrova::ActionTests {

// The process-fix self-test: quits and relaunches Calculator (the bundle
// "com.apple.calculator", left alone when it already runs), stops two test
// processes of which one ignores SIGTERM, and never restarts anything. One
// line per check on standard output; true when no check failed. Runs its
// own event loop on the calling (main) thread.
bool run();

}  // namespace kestrova::ActionTests
