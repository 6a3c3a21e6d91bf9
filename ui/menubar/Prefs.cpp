/*
 * Holds the section order, the hidden set and the label style in memory, and mirrors them to a
 * store as one JSON value. The constructor takes over what decode accepts, or else stays on the
 * defaults as a whole. Each setter replaces one value, saves all three and then signals if its
 * value differed. Showing, moving and resetting go through those setters, so they save and signal
 * in the same way.
 */
#include "ui/menubar/Prefs.h"

#include "core/Rendering.h"
#include "core/Support.h"
#include "platform/DefaultsStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kestrova {

namespace {

// All or nothing: one entry that is not a string or not a known name rejects the whole list, while
// an empty array gives an empty list.
std::optional<std::vector<MenuSection>> sections(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<MenuSection> out;
    for (const auto& v : value) {
        if (!v.is_string()) return std::nullopt;
        auto s = MenuSections::parse(v.get_ref<const std::string&>());
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

}  // namespace

const std::vector<MenuSection>& Prefs::defaultOrder() {
    static const std::vector<MenuSection> order{MenuSection::freeSpace, MenuSection::nextStep, MenuSection::quickClean,
                                                MenuSection::openApp,   MenuSection::status,   MenuSection::vitals,
                                                MenuSection::storage};
    return order;
}

const std::set<MenuSection>& Prefs::defaultHidden() {
    static const std::set<MenuSection> hidden{MenuSection::status, MenuSection::vitals, MenuSection::storage};
    return hidden;
}

Prefs& Prefs::shared() {
    // Never deleted, so references to it stay valid until the process ends.
    static Prefs* prefs = new Prefs(&Support::defaults());
    return *prefs;
}

Prefs::Prefs(DefaultsStore* store, QObject* parent)
    : QObject(parent), store_(store), order_(defaultOrder()), hidden_(defaultHidden()) {
    if (!store_) return;
    const auto data = store_->data(key);
    if (!data) return;
    const auto stored = decode(std::string(data->bytes.begin(), data->bytes.end()));
    if (!stored) return;
    // Assigned directly rather than through the setters, which would save and signal during
    // loading.
    order_ = stored->order;
    hidden_ = std::set<MenuSection>(stored->hidden.begin(), stored->hidden.end());
    label_ = stored->label;
}

std::optional<Prefs::Stored> Prefs::decode(const std::string& bytes) {
    // The false turns off exceptions: malformed text comes back as a discarded value, tested next.
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    for (const char* member : {"order", "hidden", "label"})
        if (!json.contains(member) || json.at(member).is_null()) return std::nullopt;
    auto order = sections(json.at("order"));
    auto hidden = sections(json.at("hidden"));
    const auto& labelValue = json.at("label");
    if (!order || !hidden || !labelValue.is_string()) return std::nullopt;
    auto label = MenuLabelStyles::parse(labelValue.get_ref<const std::string&>());
    if (!label) return std::nullopt;

    Stored out;
    out.label = *label;
    // A repeat cannot come from us; the first place wins.
    for (MenuSection s : *order)
        if (std::find(out.order.begin(), out.order.end(), s) == out.order.end()) out.order.push_back(s);
    // Repeats are kept here; the constructor's set folds them.
    out.hidden = *hidden;
    // A stored order of status and openApp keeps those two in front with their hidden state as
    // stored; each other section follows and is hidden, without a second entry if it was already
    // listed there.
    for (MenuSection s : MenuSections::all) {
        if (std::find(out.order.begin(), out.order.end(), s) != out.order.end()) continue;
        out.order.push_back(s);
        if (std::find(out.hidden.begin(), out.hidden.end(), s) == out.hidden.end()) out.hidden.push_back(s);
    }
    return out;
}

std::string Prefs::encode(const Stored& stored) {
    nlohmann::ordered_json json;
    // Set to an array explicitly, since an empty list would otherwise be written as null, which
    // decode refuses.
    json["order"] = nlohmann::ordered_json::array();
    for (MenuSection s : stored.order) json["order"].push_back(MenuSections::raw(s));
    json["hidden"] = nlohmann::ordered_json::array();
    for (MenuSection s : stored.hidden) json["hidden"].push_back(MenuSections::raw(s));
    json["label"] = MenuLabelStyles::raw(stored.label);
    return json.dump();
}

void Prefs::setMenuOrder(std::vector<MenuSection> order) {
    // Compared before the move below empties the argument.
    const bool differs = order != order_;
    order_ = std::move(order);
    // Saving comes first, so saved() fires ahead of the change signals, and their listeners find
    // the new state already in place.
    save();
    if (differs) {
        emit menuOrderChanged();
        emit changed();
    }
}

void Prefs::setMenuHidden(std::set<MenuSection> hidden) {
    const bool differs = hidden != hidden_;
    hidden_ = std::move(hidden);
    save();
    if (differs) {
        emit menuHiddenChanged();
        emit changed();
    }
}

void Prefs::setLabelStyle(MenuLabelStyle style) {
    const bool differs = style != label_;
    label_ = style;
    save();
    if (differs) {
        emit labelStyleChanged();
        emit changed();
    }
}

// With the defaults this gives freeSpace, nextStep, quickClean and openApp.
std::vector<MenuSection> Prefs::visible() const {
    std::vector<MenuSection> out;
    for (MenuSection s : order_)
        if (!hidden_.count(s)) out.push_back(s);
    return out;
}

void Prefs::set(MenuSection s, bool on) {
    // Works on a copy: editing hidden_ in place would make the setter see no difference and send
    // no signal.
    auto hidden = hidden_;
    if (on)
        hidden.erase(s);
    else
        hidden.insert(s);
    setMenuHidden(std::move(hidden));
}

void Prefs::move(const std::set<int>& sources, int destination) {
    // For A, B, C, D with source 0 and destination 3, the result is B, C, A, D, as the destination
    // counts positions before the move.
    setMenuOrder(moveOffsets(order_, sources, destination));
}

bool Prefs::isDefault() const {
    return order_ == defaultOrder() && hidden_ == defaultHidden() && label_ == MenuLabelStyle::freeSpace;
}

// changed() fires once for each value that differed, so a listener can see some values reset and
// others not yet.
void Prefs::reset() {
    setMenuOrder(defaultOrder());
    setMenuHidden(defaultHidden());
    setLabelStyle(MenuLabelStyle::freeSpace);
}

void Prefs::save() {
    // Pictures change the shape in memory only.
    if (Tools::rendering || !store_) return;
    // The hidden list comes from a set, so it is written sorted and without repeats.
    Stored stored{order_, std::vector<MenuSection>(hidden_.begin(), hidden_.end()), label_};
    std::string bytes;
    try {
        bytes = encode(stored);
    } catch (const std::exception&) {
        // On a failed encoding the store keeps its previous value and saved() is not sent; the new
        // state stays in memory.
        return;
    }
    store_->set(key, DefaultsData{std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    emit saved();
}

}  // namespace kestrova
