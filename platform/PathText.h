#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text-only path helpers: nothing here touches the file system. Paths are
// "/"-separated texts; absolute ones start with "/".
namespace kestrova::PathText {

// The kernel's tables (mountinfo, swaps) write blank, tab, newline and
// backslash in paths as \ooo; this undoes them.
std::string undoOctalEscapes(std::string_view text);

// The text after the last "/"; the whole text when there is none.
// "/a/b" -> "b", "a" -> "a", "/" -> "", "/a/" -> "".
std::string lastComponent(std::string_view path);

// As lastComponent, but the root keeps its name: "/" -> "/". For labels,
// which must never come out empty for the top folder.
std::string lastComponentOrRoot(std::string_view path);

// The text before the last "/"; "/" for a top-level path, "" when there is
// no "/" at all. "/a/b" -> "/a", "/a" -> "/", "a" -> "".
std::string parent(std::string_view path);

// Trailing slashes dropped, but "/" stays "/". "/a/b//" -> "/a/b".
std::string withoutTrailingSlashes(std::string path);

// True when `path` names an entry below `folder`: it begins with `folder`
// and a "/" follows. The root "/" holds every other absolute path. Neither
// text is normalised, so trim a folder with withoutTrailingSlashes first:
// "/a/b" is inside "/a" but not inside "/a/"; "/ab" is not inside "/a".
bool isInside(std::string_view path, std::string_view folder);
// isInside, or the two texts are equal.
bool isSameOrInside(std::string_view path, std::string_view folder);
// The part of `path` after `folder` and its "/": "/a/b/c" below "/a" is
// "b/c". Empty when `path` is not inside `folder`.
std::string_view below(std::string_view path, std::string_view folder);

// `rest` (relative) below `folder`: "/a" and "b/c" -> "/a/b/c", "/" and "b"
// -> "/b"; `folder` alone when `rest` is empty.
std::string joined(const std::string& folder, std::string_view rest);

// The value of one hex digit of an escaped byte, either case; -1 for any
// other character.
int hexDigit(char c);
// Every byte of `path` as it is, RFC 3986 unreserved ones and "/" kept, the
// rest %XX: the form of a trash info's Path= and of a file: URI's path.
// Works on the bytes, so a name that is not UTF-8 comes back whole.
std::string percentEncoded(std::string_view path);
// %XX sequences made bytes again; none when a "%" is not followed by two hex
// digits.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace kestrova::PathText
