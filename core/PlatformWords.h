#pragma once

// The words texts use for this platform's own parts, kept in one place so no
// text names the parts of another platform. Each reads inside a sentence
// ("Your " + computer + " is slow right now").
namespace kestrova::PlatformWords {

// The machine itself: "your computer", "this computer".
inline constexpr const char* computer = "computer";
// The operating system as the one acting: "the system keeps…".
inline constexpr const char* theSystem = "the system";
inline constexpr const char* TheSystem = "The system";
// The operating system as a name among others: "System and 3 more".
inline constexpr const char* systemName = "System";
// The group of the system's own processes (its key stays as stored).
inline constexpr const char* services = "System services";
// Where the application lives while its window is closed.
inline constexpr const char* tray = "tray";
inline constexpr const char* trayIcon = "Tray icon";
inline constexpr const char* trayPanel = "Tray panel";
// The glyph that stands for the system: a neutral gear, no vendor's logo.
inline constexpr const char* systemSymbol = "gearshape.2";

}  // namespace kestrova::PlatformWords
