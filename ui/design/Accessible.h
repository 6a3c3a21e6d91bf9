#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kestrova {

// What screen readers see of widgets that paint their text and rows
// themselves. A painted list or segmented control implements
// AccessibleItems and gets one accessible child per row; painted text and
// groups read as one are marked with the helpers below. Everything goes
// through one factory, installed by the first widget that asks.
namespace Accessible {

// One painted row or segment.
struct Item {
    QString key{};  // stays with the row while the list changes around it
    QAccessible::Role role = QAccessible::StaticText;
    QString name{};
    QString value{};  // a word such as "kept"
    QString hint{};   // what the default action does
    QRect rect{};     // in the widget's coordinates
    bool checkable = false;
    bool checked = false;
    bool selectable = false;
    bool selected = false;
    bool expandable = false;
    bool expanded = false;
    bool busy = false;
    bool disabled = false;
    // Spoken names of what the row does; the first is the default. The
    // standard names of QAccessibleActionInterface (press, toggle) are
    // spoken as the platform speaks them.
    QStringList actions{};
    // Actions drawn in the row as buttons with these words ("Select all"):
    // each is also a push button inside the row, so it reads where it shows.
    QStringList buttons{};
};

}  // namespace Accessible

class AccessibleItems {
public:
    AccessibleItems();
    virtual ~AccessibleItems();
    AccessibleItems(const AccessibleItems&) = delete;
    AccessibleItems& operator=(const AccessibleItems&) = delete;
    // False once the widget's own part is gone, while QWidget still tears down.
    static bool alive(const AccessibleItems* items);
    // The role of the widget that holds the rows.
    virtual QAccessible::Role accessibleRole() const { return QAccessible::List; }
    virtual int accessibleCount() const = 0;
    virtual Accessible::Item accessibleItem(int index) const = 0;
    virtual QString accessibleKey(int index) const { return accessibleItem(index).key; }
    virtual void accessibleAction(int index, int action) = 0;
    // The row the keyboard is on, -1 for none.
    virtual int accessibleCurrent() const { return -1; }
};

namespace Accessible {

// Puts the factory in place; any widget here may call it, more than once.
void install();
// A widget with painted rows calls this at the end of its constructor.
void attach(QWidget* w);

// Painted text: a static text named `text`.
void setText(QWidget* w, const QString& text);
// A group read as one element: its name is `name` or, when that is empty,
// the texts of everything inside in reading order; its children are hidden.
void combine(QWidget* w, QAccessible::Role role = QAccessible::StaticText, const QString& name = {});
// A widget that is a control of its own (a painted button, a tile).
void setRole(QWidget* w, QAccessible::Role role);
// The name a combined element reads now.
QString combinedName(QWidget* w);

// A row's state, value or name changed: the screen reader hears it. Events
// cost next to nothing while no screen reader listens, so they always go.
void itemStateChanged(QWidget* w, int index, QAccessible::State changed);
void itemValueChanged(QWidget* w, int index);
void itemNameChanged(QWidget* w, int index);
// The keyboard moved to a row.
void itemFocused(QWidget* w, int index);
// Rows came or went.
void itemsChanged(QWidget* w);
// `w` has just appeared with a message the screen reader speaks at once
// (an alert); its name is the message.
void announce(QWidget* w);

// Every event sent from here also goes to the listener while one is set: a
// way to hear them where no accessibility bridge runs (the offscreen
// platform has none). Returns the one it replaces.
using Listener = std::function<void(QAccessibleEvent*)>;
Listener setListener(Listener listener);

// A row of a painted list as its interface (tests and the events use it).
QAccessibleInterface* itemInterface(QWidget* w, int index);

}  // namespace Accessible

}  // namespace kestrova
