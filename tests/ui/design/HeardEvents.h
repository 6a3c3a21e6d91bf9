#pragma once

#include "ui/design/Accessible.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QString>

#include <vector>

namespace kestrova::test {

// The events the widgets send a screen reader, kept in order (the offscreen
// platform has no bridge to send them to).
class HeardEvents {
public:
    struct Heard {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        QString value;
        QAccessible::State changed;  // state-change events only
    };
    HeardEvents() {
        heard().clear();
        previous_ = Accessible::setListener(&record);
    }
    ~HeardEvents() { Accessible::setListener(previous_); }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    static std::vector<Heard>& heard() {
        static std::vector<Heard> all;
        return all;
    }
    // The events of one type, in order.
    static std::vector<Heard> of(QAccessible::Event type) {
        std::vector<Heard> out;
        for (const auto& h : heard())
            if (h.type == type) out.push_back(h);
        return out;
    }

private:
    static void record(QAccessibleEvent* e) {
        Heard h{e->type(), QAccessible::NoRole, {}, {}, {}};
        if (QAccessibleInterface* iface = e->accessibleInterface()) {
            h.role = iface->role();
            h.name = iface->text(QAccessible::Name);
            h.value = iface->text(QAccessible::Value);
        }
        if (e->type() == QAccessible::StateChanged) h.changed = static_cast<QAccessibleStateChangeEvent*>(e)->changedStates();
        heard().push_back(h);
    }
    Accessible::Listener previous_;
};

}  // namespace kestrova::test
