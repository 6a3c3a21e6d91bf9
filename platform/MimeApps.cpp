/*
 * Composes the ordered list of mimeapps.list paths and picks from those files the application that
 * opens a mime type. listFiles only builds names and touches no disk; handlerOf takes such a list,
 * reads each file and has linesFor reduce its text to the ids given for the one type, by group.
 * The order of the list is the only ranking, so callers must pass the files most important first.
 */
#include "platform/MimeApps.h"

#include "platform/SmallFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace kestrova::MimeApps {

namespace {

// Empty parts are dropped, so "a::b" gives "a" and "b", and callers may take front() of any part.
std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> parts;
    while (true) {
        const auto at = text.find(by);
        const auto part = text.substr(0, at);
        if (!part.empty()) parts.emplace_back(part);
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Absolute folders of a ":"-list, else the defaults.
std::vector<std::string> folders(const std::string& list, std::vector<std::string> defaults) {
    std::vector<std::string> out;
    for (auto& f : split(list, ':'))
        if (f.front() == '/') out.push_back(std::move(f));
    return out.empty() ? defaults : out;
}

// The ids a group's line for `mimeType` names, ".desktop" taken off.
using Groups = std::map<std::string, std::vector<std::string>>;

// A group that appears twice gathers the ids of both, in the order of the text; lines before the
// first header go under the empty name, which handlerOf never asks for.
Groups linesFor(const std::string& mimeType, const std::string& text) {
    Groups groups;
    std::string group;
    for (const auto& raw : split(text, '\n')) {
        const auto line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != mimeType) continue;
        auto& ids = groups[group];
        for (auto& id : split(line.substr(eq + 1), ';')) {
            const auto plain = trimmed(id);
            // More than eight characters, so a bare ".desktop" yields no empty id; a name without
            // the suffix is dropped.
            if (plain.size() > 8 && plain.substr(plain.size() - 8) == ".desktop")
                ids.emplace_back(plain.substr(0, plain.size() - 8));
        }
    }
    return groups;
}

}  // namespace

std::vector<std::string> listFiles(const std::string& configHome, const std::string& configDirs,
                                   const std::string& dataHome, const std::string& dataDirs,
                                   const std::string& currentDesktop) {
    std::vector<std::string> desktops;
    for (auto& d : split(currentDesktop, ':')) {
        std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::tolower(c); });
        // A name with a slash would lead the composed path into another folder.
        if (d.find('/') == std::string::npos) desktops.push_back(std::move(d));
    }
    std::vector<std::string> places{configHome};
    for (auto& f : folders(configDirs, {"/etc/xdg"})) places.push_back(std::move(f));
    places.push_back(dataHome + "/applications");
    for (auto& f : folders(dataDirs, {"/usr/local/share", "/usr/share"})) places.push_back(f + "/applications");
    std::vector<std::string> files;
    for (const auto& place : places) {
        for (const auto& d : desktops) files.push_back(place + "/" + d + "-mimeapps.list");
        files.push_back(place + "/mimeapps.list");
    }
    return files;
}

std::optional<std::string> handlerOf(const std::string& mimeType, const std::vector<std::string>& files,
                                     const std::function<bool(const std::string& id)>& installed) {
    std::vector<Groups> read;
    for (const auto& file : files)
        if (const auto text = SmallFile::read(file, SmallFile::kShortTextCap)) read.push_back(linesFor(mimeType, *text));
    // The defaults of all files come first: one in the last file beats an added association in the
    // first.
    for (auto& groups : read)
        for (const auto& id : groups["Default Applications"])
            if (installed(id)) return id;
    // Grows from file to file, and takes a file's removals before its additions: if the first file
    // removes a and the second adds a;b, then b is chosen, when installed.
    std::set<std::string> removed;
    for (auto& groups : read) {
        for (const auto& id : groups["Removed Associations"]) removed.insert(id);
        for (const auto& id : groups["Added Associations"])
            if (!removed.contains(id) && installed(id)) return id;
    }
    return std::nullopt;
}

}  // namespace kestrova::MimeApps
