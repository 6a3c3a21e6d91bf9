#pragma once

#include "ui/menubar/MenuSection.h"

#include <QObject>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class DefaultsStore;

// The shape of the tray label and its panel: which sections show, in which
// order, and the label's look. Loaded once from the support defaults
// ("prefs", a data value of compact JSON); every write saves the whole
// state, also when nothing changed, except while pictures are rendered.
// Main thread only.
class Prefs final : public QObject {
    Q_OBJECT

public:
    // What is stored, in member order "order", "hidden", "label".
    struct Stored {
        std::vector<MenuSection> order;
        std::vector<MenuSection> hidden;
        MenuLabelStyle label = MenuLabelStyle::freeSpace;
        bool operator==(const Stored&) const = default;
    };

    static const std::vector<MenuSection>& defaultOrder();
    static const std::set<MenuSection>& defaultHidden();
    static constexpr const char* key = "prefs";

    // The process's one instance on the support defaults, loaded on first use.
    static Prefs& shared();

    // Loads from `store` (none: defaults, never saved); loading writes nothing.
    explicit Prefs(DefaultsStore* store, QObject* parent = nullptr);

    const std::vector<MenuSection>& menuOrder() const { return order_; }
    const std::set<MenuSection>& menuHidden() const { return hidden_; }
    MenuLabelStyle labelStyle() const { return label_; }
    void setMenuOrder(std::vector<MenuSection> order);
    void setMenuHidden(std::set<MenuSection> hidden);
    void setLabelStyle(MenuLabelStyle style);

    // The order without the hidden sections: what the panel draws.
    std::vector<MenuSection> visible() const;
    bool isOn(MenuSection s) const { return !hidden_.count(s); }
    // Shows or hides a section where it stands in the order.
    void set(MenuSection s, bool on);
    // Drag-to-reorder on the whole order, hidden sections included.
    void move(const std::set<int>& sources, int destination);
    bool isDefault() const;
    // Three writes, each saved.
    void reset();

    // Strict: all three members present, not null, of their types, every
    // string a known name; anything else gives none. Missing sections are
    // appended to the order (in declaration order) and hidden.
    static std::optional<Stored> decode(const std::string& bytes);
    static std::string encode(const Stored& stored);

signals:
    void menuOrderChanged();
    void menuHiddenChanged();
    void labelStyleChanged();
    // After any of the three.
    void changed();
    // After each write to the store.
    void saved();

private:
    void save();
    DefaultsStore* store_;
    std::vector<MenuSection> order_;
    std::set<MenuSection> hidden_;
    MenuLabelStyle label_ = MenuLabelStyle::freeSpace;
};

// The list's drag-to-reorder rule: the elements before `destination` not
// moved, then the moved ones in their old order, then the rest; indices
// refer to the list before the move. Out-of-range sources are ignored.
template <class T>
std::vector<T> moveOffsets(const std::vector<T>& list, const std::set<int>& sources, int destination) {
    std::vector<T> before, moved, after;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (sources.count(i))
            moved.push_back(list[i]);
        else if (i < destination)
            before.push_back(list[i]);
        else
            after.push_back(list[i]);
    }
    before.insert(before.end(), moved.begin(), moved.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

}  // namespace kestrova
