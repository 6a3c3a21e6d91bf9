#pragma once

#include <functional>

class QObject;
class QWidget;

namespace kestrova {

// What moves frame by frame in a window but is drawn only once it has moved
// by a step (a rolling figure, a springing bar): when one of them asks a
// frame, the others moving in the same window draw what they moved since
// their last, from half a step on, in that frame instead of one of their
// own a tick or two later. A sample that rolls figures and springs bars
// then costs one run of frames, not two interleaved.
namespace SharedFrames {
// `who` moves in `window` until it rests; `join` asks the repaint of what
// moved by half a step or more, and asks no frame of its own.
void moving(const QObject* who, const QWidget* window, std::function<void()> join);
void resting(const QObject* who);
// `who` asked a frame: the others moving in its window join it.
void asked(const QObject* who);
}  // namespace SharedFrames

}  // namespace kestrova
