#pragma once

namespace kestrova::Quitting {

// The application's way out. Once begun, every long job (a measurement, a
// scan, a clean, emptying the Trash) stops at its next step, so a quit never
// waits for a walk to end. Process-wide and one-way; any thread may ask.
void begin();
bool begun();
// Tests only: begins at the `asks`-th asking of begun() from now (0: the
// next one), so a stop can be put at every step of a job in turn.
void beginAfter(long asks);
// Tests only: back to running.
void reset();

}  // namespace kestrova::Quitting
