#include "core/batch/batch_records.h"

#include <array>
#include <cstddef>

namespace tovrelle {
namespace {

// The words of an enum, in the order of its values; "" for a value the
// table does not know, so a corrupted value never reads past the table.
template <class Enum, size_t Count>
const char* word_of(Enum value, const std::array<const char*, Count>& words) {
    const auto position = static_cast<size_t>(value);
    return position < Count ? words[position] : "";
}

}  // namespace

const char* to_string(JobState state) {
    return word_of(state, std::array{"queued", "running", "done", "skipped", "error", "stopped"});
}

const char* to_string(SkipReason reason) { return word_of(reason, std::array{"", "exists", "batch_stopped"}); }

}  // namespace tovrelle
