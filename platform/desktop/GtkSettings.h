#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::GtkSettings {

// A key's value in the [Settings] group of a GTK settings.ini text, or in
// `group` of another text of that form (a D-Bus service file), trimmed; the
// last one given counts. None when the group does not set it.
std::optional<std::string> value(const std::string& iniText, std::string_view key,
                                 std::string_view group = "Settings");
// The text of the first settings.ini under the configuration folder that
// sets `key` (gtk-4.0, then gtk-3.0); empty when none does. A file that is
// not a regular one (a FIFO, a device) or is past the short-text cap of
// SmallFile counts as absent.
std::string textSetting(const std::string& configHome, std::string_view key);

}  // namespace kestrova::GtkSettings
