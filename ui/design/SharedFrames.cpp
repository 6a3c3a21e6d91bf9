#include "ui/design/SharedFrames.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrova::SharedFrames {

namespace {

// With the window each moves in, kept from when it started: asking a widget
// for its window walks all its parents, too much for every frame.
struct Mover {
    const QObject* who;
    const QWidget* window;
    std::function<void()> join;
};

std::vector<Mover>& movers() {
    static std::vector<Mover> all;
    return all;
}

}  // namespace

void moving(const QObject* who, const QWidget* window, std::function<void()> join) {
    resting(who);
    movers().push_back({who, window, std::move(join)});
}

void resting(const QObject* who) {
    auto& all = movers();
    all.erase(std::remove_if(all.begin(), all.end(), [who](const Mover& m) { return m.who == who; }), all.end());
}

void asked(const QObject* who) {
    const auto& all = movers();
    const auto at = std::find_if(all.begin(), all.end(), [who](const Mover& m) { return m.who == who; });
    if (at == all.end()) return;
    const QWidget* const window = at->window;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].who != who && all[i].window == window) all[i].join();
}

}  // namespace kestrova::SharedFrames
