/*
 * Turns client or manifest names into checked components and resolves them inside a fixed folder.
 * SplitRelativePath refuses bad names before any file system access; ConfinedRoot then joins the
 * components under its realpath-resolved root and resolves the result again, so a symbolic link
 * leading out of the root is reported as kOutside instead of being followed.
 */
#include "relative_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavrune {

std::optional<std::vector<std::string>> SplitRelativePath(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("/\\", start);
        std::string_view part = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A leading, trailing or doubled separator leaves an empty part here, which is how "/etc"
        // and "a//b" are refused.
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        components.emplace_back(part);
        if (end == std::string_view::npos) {
            return components;
        }
        start = end + 1;
    }
}

std::string JoinWithSlash(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty()) {
            joined += '/';
        }
        joined += component;
    }
    return joined;
}

namespace {

std::optional<std::string> RealPath(const std::string& path) {
    // realpath with a null buffer allocates its result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

}  // namespace

ConfinedRoot::ConfinedRoot(const std::string& folder) {
    auto real = RealPath(folder);
    struct stat st {};
    if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw std::runtime_error("not a folder: " + folder);
    }
    real_root_ = *real;
}

ConfinedRoot::Result ConfinedRoot::FindFile(const std::vector<std::string>& components) const {
    Result result;
    std::string candidate = real_root_ + "/" + JoinWithSlash(components);
    auto real = RealPath(candidate);
    // Any failure of realpath, not only a missing component, is reported as kMissing.
    if (!real) {
        result.lookup = Lookup::kMissing;
        return result;
    }
    // Comparing with the root plus "/" keeps a sibling such as /srv/data2 from passing as inside
    // /srv/data; a root of "/" already ends in the separator.
    const std::string prefix = real_root_ == "/" ? "/" : real_root_ + "/";
    if (real->compare(0, prefix.size(), prefix) != 0) {
        result.lookup = Lookup::kOutside;
        return result;
    }
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.lookup = Lookup::kNotRegularFile;
        return result;
    }
    result.lookup = Lookup::kFound;
    result.real_path = std::move(*real);
    return result;
}

}  // namespace tavrune
