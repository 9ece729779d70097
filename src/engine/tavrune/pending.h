#pragma once
// The display record of an update run: seven values, each with a changed flag. The update
// thread fills it; a blocking hand-over applies the raised slots on the window thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tavrune/ui_text.h"

namespace tavrune {

// The raised slots of a display record, in the order in which they must be applied:
// file bar position, file bar maximum, total bar position (then the taskbar progress),
// total bar maximum, status text, size text, speed text.
struct DisplayUpdate {
    std::optional<std::int64_t> filePosition;
    std::optional<std::int64_t> fileMax;
    std::optional<std::int64_t> totalPosition;
    std::optional<std::int64_t> totalMax;
    std::optional<UiText> status;
    std::optional<std::string> size;
    std::optional<std::string> speed;

    bool operator==(const DisplayUpdate&) const = default;
};

class Pending {
public:
    Pending& SetFilePosition(std::int64_t value) { return Raise(update_.filePosition, value); }
    Pending& SetFileMax(std::int64_t value) { return Raise(update_.fileMax, value); }
    Pending& SetTotalPosition(std::int64_t value) { return Raise(update_.totalPosition, value); }
    Pending& SetTotalMax(std::int64_t value) { return Raise(update_.totalMax, value); }
    Pending& SetStatusText(UiText value) { return Raise(update_.status, std::move(value)); }
    Pending& SetSizeText(std::string value) { return Raise(update_.size, std::move(value)); }
    Pending& SetSpeedText(std::string value) { return Raise(update_.speed, std::move(value)); }

    // The raised slots; every flag is lowered.
    DisplayUpdate TakeRaised() { return std::exchange(update_, DisplayUpdate{}); }
    bool AnyRaised() const { return !(update_ == DisplayUpdate{}); }

private:
    template <typename Slot, typename Value>
    Pending& Raise(Slot& slot, Value&& value) {
        slot = std::forward<Value>(value);
        return *this;
    }

    DisplayUpdate update_;
};

}  // namespace tavrune
