/*
 * Lets screen readers read widgets that paint their own rows or texts. A factory installed in Qt
 * gives an AccessibleItems widget one child interface per row, and a widget marked by properties
 * an interface that reads those marks. Row and button interfaces store only a key or words and
 * look the rest up at each call, so they follow changing data and turn invalid when their row
 * goes. Widgets must report changes through the item functions, after updating their data; these
 * pass events to the listener and then to Qt.
 */
#include "ui/design/Accessible.h"

#include "ui/design/Typeset.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace kestrova {

namespace {

// Both marks are dynamic properties on the widget itself, so a plain QWidget can carry them
// without a class of its own.
constexpr const char* roleKey = "kestrovaAccessibleRole";
constexpr const char* combinedKey = "kestrovaAccessibleCombined";

class ItemInterface;

// A button drawn inside a painted row: pressing it runs the row's action of
// the same words.
class RowButtonInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The plain pointer holds because a row deletes its button interfaces in its own destructor.
    // Words, not a position, identify the button, so it survives a change in the buttons' order.
    RowButtonInterface(ItemInterface* row, QString words) : row_(row), words_(std::move(words)) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? words_ : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Qt reaches actionNames() and doAction() through this cast; without it the button would be
    // read out but could not be pressed.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    const QString& words() const { return words_; }

private:
    ItemInterface* row_;
    QString words_;
};

// One painted row: looked up by its key in its widget each time, so it
// follows the row while rows come and go and is invalid once it has gone.
class ItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemInterface(QWidget* owner, AccessibleItems* items, QString key)
        : owner_(owner), items_(items), key_(std::move(key)) {}
    ~ItemInterface() override {
        for (QAccessible::Id id : std::as_const(buttons_)) QAccessible::deleteAccessibleInterface(id);
    }

    const QString& key() const { return key_; }
    int index() const {
        // owner_ clears itself when the widget goes, but items_ is a plain pointer, so it is
        // checked against the set of living objects before use.
        if (!owner_ || !AccessibleItems::alive(items_)) return -1;
        const int n = items_->accessibleCount();
        // A linear search, run again for nearly every question about the row. Keys must be unique
        // within a widget: of two equal keys the first one answers for both.
        for (int i = 0; i < n; ++i)
            if (items_->accessibleKey(i) == key_) return i;
        return -1;
    }
    // The row as a screen reader hears it: every text one line, as names
    // found on the machine (an application's, a file's) are drawn.
    Accessible::Item item() const {
        const int i = index();
        // A row that has gone gives an empty item, so the texts, actions and buttons built from it
        // come out empty too.
        if (i < 0) return {};
        Accessible::Item it = items_->accessibleItem(i);
        it.name = Typeset::oneLine(it.name);
        it.value = Typeset::oneLine(it.value);
        it.hint = Typeset::oneLine(it.hint);
        for (QString& action : it.actions) action = Typeset::oneLine(action);
        for (QString& words : it.buttons) words = Typeset::oneLine(words);
        return it;
    }

    bool isValid() const override { return index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QWidget* top = owner_ ? owner_->window() : nullptr;
        return top ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int index) const override {
        const QStringList words = item().buttons;
        if (index < 0 || index >= words.size()) return nullptr;
        // The same words give back the same interface, so a reader's hold on a button stays good
        // between calls. Qt may have dropped the interface behind a stored id, in which case a new
        // one is made below.
        if (auto it = buttons_.constFind(words[index]); it != buttons_.constEnd())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
        // Qt asks for children through a const method, while the button has to run the row's
        // doAction(), which is not const.
        auto* iface = new RowButtonInterface(const_cast<ItemInterface*>(this), words[index]);
        buttons_.insert(words[index], QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int childCount() const override { return int(item().buttons.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* button = dynamic_cast<const RowButtonInterface*>(child);
        return button ? int(item().buttons.indexOf(button->words())) : -1;
    }

    QString text(QAccessible::Text t) const override {
        const Accessible::Item it = item();
        switch (t) {
        case QAccessible::Name: return it.name;
        case QAccessible::Value: return it.value;
        // The hint, or the value where a check box's words say more than its state.
        case QAccessible::Description: return it.hint.isEmpty() ? it.value : it.hint;
        case QAccessible::Help: return it.hint;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!owner_) return {};
        const QRect r = item().rect;
        // Items give their place in the widget's coordinates; accessibility wants the screen's.
        return QRect(owner_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return item().role; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int i = index();
        // A found index also proves that the widget and its items are alive, which the plain uses
        // of both below rely on.
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        const Accessible::Item it = items_->accessibleItem(i);
        s.focusable = !it.disabled;
        // The keyboard focus belongs to the widget, so a row has it only while it is the current
        // row of a focused widget.
        s.focused = owner_->hasFocus() && items_->accessibleCurrent() == i;
        s.disabled = it.disabled;
        s.checkable = it.checkable;
        s.checked = it.checked;
        s.selectable = it.selectable;
        s.selected = it.selected;
        s.expandable = it.expandable;
        // A row that cannot expand is neither expanded nor collapsed; otherwise it would be
        // announced as closed.
        s.expanded = it.expandable && it.expanded;
        s.collapsed = it.expandable && !it.expanded;
        s.busy = it.busy;
        s.invisible = !owner_->isVisible();
        // A row without a place of its own (a panel's title) shows wherever its widget does.
        s.offscreen = s.invisible || (!it.rect.isEmpty() && !owner_->rect().intersects(it.rect));
        return s;
    }

    QStringList actionNames() const override { return item().actions; }
    QString localizedActionName(const QString& name) const override {
        const QString standard = QAccessibleActionInterface::localizedActionName(name);
        // Where Qt has no text for a name, the row's own words are used as they are.
        return standard.isEmpty() ? name : standard;
    }
    QString localizedActionDescription(const QString& name) const override {
        const QString standard = QAccessibleActionInterface::localizedActionDescription(name);
        return standard.isEmpty() ? name : standard;
    }
    void doAction(const QString& name) override {
        const int i = index();
        if (i < 0) return;
        // The name is looked up among the same one-line texts that actionNames() hands out, and
        // the widget receives the position: with "Open" and "Remove", the name "Remove" becomes
        // action 1. An unknown name does nothing.
        const int a = int(item().actions.indexOf(name));
        if (a >= 0) items_->accessibleAction(i, a);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

private:
    QPointer<QWidget> owner_;
    AccessibleItems* items_;
    QString key_;
    mutable QHash<QString, QAccessible::Id> buttons_;
};

// Both must hold: the row still exists, and it still lists a button with these words.
bool RowButtonInterface::isValid() const { return row_->isValid() && row_->item().buttons.contains(words_); }
QWindow* RowButtonInterface::window() const { return row_->window(); }
QAccessibleInterface* RowButtonInterface::parent() const { return row_; }
// An item gives its buttons as words without places, so the whole row's area stands in.
QRect RowButtonInterface::rect() const { return row_->rect(); }
QAccessible::State RowButtonInterface::state() const {
    // Being disabled, hidden or off screen carries over from the row. Focus, ticks, selection and
    // expansion are the row's own and are cleared, or they would be read out a second time for the
    // button.
    QAccessible::State s = row_->state();
    s.focused = false;
    s.checkable = s.checked = s.expandable = s.expanded = s.collapsed = s.selectable = s.selected = false;
    return s;
}
void RowButtonInterface::doAction(const QString& name) {
    // The press is passed on under the button's words, so the row must list an action with exactly
    // those words; without one the press has no effect.
    if (name == pressAction()) row_->doAction(words_);
}

// A widget that paints its rows: its children are the rows only.
class ItemsInterface : public QAccessibleWidget {
public:
    ItemsInterface(QWidget* w, AccessibleItems* items)
        : QAccessibleWidget(w, items->accessibleRole()), items_(items) {}
    ~ItemsInterface() override {
        // The rows' interfaces were registered by this one, so they go with it.
        for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
    }

    // While a widget is being destroyed, its AccessibleItems part can be gone before the widget
    // is. The list then counts as empty, which also keeps child() and childAt() away from the dead
    // pointer.
    int childCount() const override { return AccessibleItems::alive(items_) ? items_->accessibleCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const QString key = items_->accessibleKey(index);  // childCount() checked it lives
        // Interfaces are kept by key, not by position: a row that moves from 2 to 5 keeps its
        // interface and id, so a reader does not lose its place.
        if (auto it = ids_.constFind(key); it != ids_.constEnd())
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
        auto* iface = new ItemInterface(widget(), items_, key);
        ids_.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (auto* item = dynamic_cast<const ItemInterface*>(child)) {
            // index() searches the row's own widget, so a row of another list would bring back a
            // position that means nothing here.
            if (item->parent() != this) return -1;
            return item->index();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (items_->accessibleItem(i).rect.contains(at)) return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!AccessibleItems::alive(items_)) return nullptr;
        const int i = items_->accessibleCurrent();
        return widget()->hasFocus() && i >= 0 ? child(i) : nullptr;
    }
    // Forgets rows that have gone.
    void prune() {
        // erase() returns the next entry, so the iterator is advanced by hand only for rows that
        // stay.
        for (auto it = ids_.begin(); it != ids_.end();) {
            QAccessibleInterface* iface = QAccessible::accessibleInterface(*it);
            if (iface && iface->isValid()) {
                ++it;
                continue;
            }
            if (iface) {
                // Sent before the deletion, while the id still leads to an interface. It goes
                // straight to Qt and so does not reach the listener.
                QAccessibleEvent gone(iface, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&gone);
                QAccessible::deleteAccessibleInterface(*it);
            }
            it = ids_.erase(it);
        }
    }

private:
    AccessibleItems* items_;
    mutable QHash<QString, QAccessible::Id> ids_;
};

// Painted text, a control of its own, or a group read as one element. A
// button among them presses through the action interface.
class MarkedInterface : public QAccessibleWidget {
public:
    MarkedInterface(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    // Read from the property each time, so a later setRole() also shows on an interface that
    // already exists.
    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(roleKey).toInt()); }
    // A combined group denies having children here and in the three methods below. They must
    // agree, or a reader could still step into the parts of what is meant as one element.
    int childCount() const override { return combined() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return combined() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return combined() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return combined() ? nullptr : QAccessibleWidget::childAt(x, y);
    }
    QString text(QAccessible::Text t) const override {
        // The name is put together at each ask, so it follows the texts inside the group.
        if (t == QAccessible::Name && combined()) return Accessible::combinedName(widget());
        return Typeset::oneLine(QAccessibleWidget::text(t));
    }
    // A button presses; a combined group also offers the buttons inside it,
    // by their names.
    QStringList actionNames() const override {
        QStringList names;
        if (qobject_cast<QAbstractButton*>(widget())) names << pressAction();
        if (combined())
            for (QAbstractButton* b : innerButtons()) names << spokenName(b);
        return names;
    }
    void doAction(const QString& name) override {
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && name == pressAction()) {
            button->click();
            return;
        }
        // Among inner buttons of the same name the first one found is pressed.
        if (combined())
            for (QAbstractButton* b : innerButtons())
                if (spokenName(b) == name) {
                    b->click();
                    return;
                }
        // What is not handled above, such as setting the focus, is left to Qt.
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Used both to offer the actions and to find the button again, so the two cannot drift apart.
    static QString spokenName(QAbstractButton* b) {
        return b->accessibleName().isEmpty() ? b->text() : b->accessibleName();
    }
    QList<QAbstractButton*> innerButtons() const {
        QList<QAbstractButton*> out;
        // Visibility is judged relative to the group, so the buttons count even while the window
        // is not shown. A button without a name is left out, as there would be no words to call it
        // by.
        for (QAbstractButton* b : widget()->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(widget()) && !spokenName(b).isEmpty()) out << b;
        return out;
    }
    bool combined() const { return widget()->property(combinedKey).toBool(); }
};

// Returning null leaves the object to Qt's other factories. Painted rows are tested first, so a
// widget that has both rows and a role mark gets the list interface, not the marked one.
QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    if (auto* items = dynamic_cast<AccessibleItems*>(w)) return new ItemsInterface(w, items);
    const QVariant role = w->property(roleKey);
    if (role.isValid())
        return new MarkedInterface(w, QAccessible::Role(role.toInt()));
    return nullptr;
}

// The texts inside `w`, top to bottom and then left to right.
void collect(QWidget* w, QStringList& out) {
    // Children come in the order they were added, which need not be the order on screen, so they
    // are gathered first and then sorted by place.
    QList<QWidget*> kids;
    for (QObject* o : w->children())
        if (auto* k = qobject_cast<QWidget*>(o); k && !k->isWindow() && !k->isHidden()) kids.append(k);
    std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
        const QRect ra = a->geometry(), rb = b->geometry();
        // Things on one line read left to right.
        if (ra.bottom() < rb.top() || rb.bottom() < ra.top()) return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    for (QWidget* k : kids) {
        // The first source of words that fits ends the search for that child: its rows, its
        // combined name, its accessible name, its button text. Going deeper after that would say
        // the same words twice.
        if (auto* items = dynamic_cast<AccessibleItems*>(k)) {
            for (int i = 0; i < items->accessibleCount(); ++i) {
                const QString name = items->accessibleItem(i).name;
                if (!name.isEmpty()) out << name;
            }
            continue;
        }
        if (k->property(combinedKey).toBool()) {
            const QString name = Accessible::combinedName(k);
            if (!name.isEmpty()) out << name;
            continue;
        }
        if (!k->accessibleName().isEmpty()) {
            out << k->accessibleName();
            continue;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(k); b && !b->text().isEmpty()) {
            out << b->text();
            continue;
        }
        // A child with no words of its own is only a container, so its children speak in its
        // place.
        collect(k, out);
    }
}

Accessible::Listener& listener() {
    static Accessible::Listener l;
    return l;
}

void send(QAccessibleEvent&& e) {
    // The listener sees each event before Qt does, and with none set the event just goes on to Qt.
    if (listener()) listener()(&e);
    QAccessible::updateAccessibility(&e);
}

QSet<const AccessibleItems*>& living() {
    // Created at first use, so it is ready even for an object constructed before this file's own
    // statics would be.
    static QSet<const AccessibleItems*> all;
    return all;
}

}  // namespace

AccessibleItems::AccessibleItems() { living().insert(this); }
AccessibleItems::~AccessibleItems() { living().remove(this); }
// Compares the address only and does not follow it, so it may be asked about an object that has
// already gone.
bool AccessibleItems::alive(const AccessibleItems* items) { return living().contains(items); }

namespace Accessible {

void install() {
    // The static runs its initialiser once, so attach() and setRole() can both call this freely
    // without adding the factory again.
    static const bool done = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)done;
}

// An interface asked for while the widget was still being built (an event of
// its base class's constructor) is a plain one, and Qt keeps it: it is
// dropped, so the next ask gets ours.
template <typename Ours>
void replacePlain(QWidget* w) {
    // This call creates an interface if the widget has none, so the factory and the role mark have
    // to be in place before it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface && !dynamic_cast<Ours*>(iface)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// The widget's AccessibleItems part must already be constructed, because the factory finds it by a
// dynamic cast.
void attach(QWidget* w) {
    install();
    replacePlain<ItemsInterface>(w);
}

void setRole(QWidget* w, QAccessible::Role role) {
    install();
    // An unchanged role needs no new interface. An unmarked widget reads as 0, which is NoRole, so
    // giving it NoRole leaves it unmarked.
    if (w->property(roleKey).toInt() == int(role)) return;
    w->setProperty(roleKey, int(role));
    replacePlain<MarkedInterface>(w);
}

void setText(QWidget* w, const QString& text) {
    setRole(w, QAccessible::StaticText);
    w->setAccessibleName(text);
}

void combine(QWidget* w, QAccessible::Role role, const QString& name) {
    // Set before the role, so an interface created by setRole() is a combined one from the start.
    // If the role was set earlier, the existing interface reads this mark at its next call.
    w->setProperty(combinedKey, true);
    setRole(w, role);
    if (!name.isEmpty()) w->setAccessibleName(name);
}

QString combinedName(QWidget* w) {
    // A name given outright wins. Otherwise the texts inside are joined: "Caches" and "2 GB"
    // become "Caches, 2 GB".
    if (!w->accessibleName().isEmpty()) return Typeset::oneLine(w->accessibleName());
    QStringList parts;
    collect(w, parts);
    return Typeset::oneLine(parts.join(QStringLiteral(", ")));
}

// Hands back the former listener, so the caller can restore it later.
Listener setListener(Listener l) { return std::exchange(listener(), std::move(l)); }

QAccessibleInterface* itemInterface(QWidget* w, int index) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w);
    return list ? list->child(index) : nullptr;
}

void itemStateChanged(QWidget* w, int index, QAccessible::State changed) {
    // The event says which states changed, not their new values; those are read from the row, so
    // the widget updates its data first.
    if (QAccessibleInterface* iface = itemInterface(w, index)) send(QAccessibleStateChangeEvent(iface, changed));
}

void itemValueChanged(QWidget* w, int index) {
    if (QAccessibleInterface* iface = itemInterface(w, index))
        send(QAccessibleValueChangeEvent(iface, iface->text(QAccessible::Value)));
}

void itemNameChanged(QWidget* w, int index) {
    if (QAccessibleInterface* iface = itemInterface(w, index)) send(QAccessibleEvent(iface, QAccessible::NameChanged));
}

void itemFocused(QWidget* w, int index) {
    // A row can become current in a widget without the keyboard focus. Reporting that as focus
    // would pull the reader away from where the user is typing.
    if (!w->hasFocus()) return;
    if (QAccessibleInterface* iface = itemInterface(w, index)) send(QAccessibleEvent(iface, QAccessible::Focus));
}

void itemsChanged(QWidget* w) {
    if (auto* list = dynamic_cast<ItemsInterface*>(QAccessible::queryAccessibleInterface(w))) {
        // Pruned first, so that by the time the new order is reported the interfaces of vanished
        // rows are gone.
        list->prune();
        send(QAccessibleEvent(list, QAccessible::ObjectReorder));
    }
}

void announce(QWidget* w) {
    send(QAccessibleEvent(w, QAccessible::Alert));
}

}  // namespace Accessible

}  // namespace kestrova
