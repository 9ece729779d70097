#pragma once
// Paths from the manifest at the file-system and network boundaries: which ones may be used,
// and the addresses and request bodies that name them.

#include <string>
#include <string_view>

namespace tavrune {

class UiSink;

// A manifest path that stays inside the launcher's folder: not empty, not absolute (no
// leading separator, no drive), no ".." component, no NUL.
bool IsSafeRelativePath(std::u16string_view path);

// libcurl's escaping: every byte other than ASCII letters, digits, "-", ".", "_" and "~"
// becomes "%" and two upper-case hexadecimal digits.
std::string EscapeBytes(std::string_view bytes);

// BaseUrl + the path with "/" for "\" in UTF-8, escaped, "%2F" turned back into "/", + ".bz2".
std::string SingleFileAddress(std::u16string_view baseUrl, std::u16string_view path, UiSink& sink);

// "files=" + the escaped bzip2 compression of the list text ("a.bz2*b.bz2").
std::string BatchRequestBody(std::string_view listText);

}  // namespace tavrune
