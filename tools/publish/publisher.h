#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "name_rules.h"

namespace tavrune {

struct PublishOptions {
    std::string game_dir;
    std::string server_root;
    std::optional<std::string> self_path;  // the launcher's file, relative to game_dir
    PathRules rules;
    unsigned threads = 0;  // 0: one per processor
    int compression_level = 9;
};

struct PublishProgress {
    std::size_t files_done = 0;
    std::size_t files_total = 0;
    std::uint64_t bytes_read = 0;  // content bytes digested or compressed so far
    std::size_t changed = 0;
};

struct PublishSummary {
    std::size_t files = 0;             // entries of the new manifest, the self entry included
    std::size_t changed = 0;           // streams written
    std::size_t reused = 0;            // streams kept from the previous publication
    std::size_t removed = 0;           // streams deleted with their entries
    std::uint64_t bytes_in = 0;        // content bytes of all published files
    std::uint64_t bytes_out = 0;       // stream bytes of all published files
    std::uint64_t compressed_in = 0;   // content bytes compressed in this run
    std::uint64_t compressed_out = 0;  // stream bytes written in this run
    bool manifest_written = false;     // false when files.xml was already current
    double seconds = 0;
};

class PublishError : public std::runtime_error {
  public:
    enum class Kind { kRefusedNames, kFailed };
    PublishError(Kind kind, std::string message, std::vector<std::string> details = {})
        : std::runtime_error(std::move(message)), kind_(kind), details_(std::move(details)) {}
    Kind kind() const { return kind_; }
    const std::vector<std::string>& details() const { return details_; }

  private:
    Kind kind_;
    std::vector<std::string> details_;
};

// Publishes the game folder into the server root: one bzip2 stream per file, then the
// manifest files.xml, replaced last in one rename. Throws PublishError; when names are
// refused nothing in the server root is touched.
PublishSummary Publish(const PublishOptions& options,
                       const std::function<void(const PublishProgress&)>& on_progress = {});

}  // namespace tavrune
