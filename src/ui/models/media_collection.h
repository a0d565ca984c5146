#pragma once
// The three media lists as data: what each holds and the list commands that
// change them, apart from the views that show them.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "ui/models/media_kind.h"

namespace tovrelle::ui {

class MediaCollection {
public:
    std::vector<MediaMetadata>& items(MediaKind kind) { return lists_[media_kind_index(kind)]; }
    const std::vector<MediaMetadata>& items(MediaKind kind) const { return lists_[media_kind_index(kind)]; }
    size_t count(MediaKind kind) const { return items(kind).size(); }
    bool empty() const {
        return std::all_of(lists_.begin(), lists_.end(), [](const auto& list) { return list.empty(); });
    }

    // Appends to the item's own list; returns that list and the new row.
    std::pair<MediaKind, int> append(MediaMetadata item) {
        const MediaKind kind = media_kind_of(item);
        auto& list = items(kind);
        list.push_back(std::move(item));
        return {kind, static_cast<int>(list.size()) - 1};
    }

    // Swaps a row with its neighbour (-1 up, +1 down): the row it went to,
    // or nothing when it is already at that end or out of range.
    std::optional<int> move(MediaKind kind, int row, int direction) {
        auto& list = items(kind);
        const int target = row + direction;
        if (row < 0 || row >= static_cast<int>(list.size())) return std::nullopt;
        if (target < 0 || target >= static_cast<int>(list.size())) return std::nullopt;
        std::swap(list[static_cast<size_t>(row)], list[static_cast<size_t>(target)]);
        return target;
    }

    // Removes rows given in ascending order; rows out of range are passed over.
    void remove_rows(MediaKind kind, const std::vector<int>& ascending_rows) {
        auto& list = items(kind);
        for (auto it = ascending_rows.rbegin(); it != ascending_rows.rend(); ++it) {
            if (*it >= 0 && *it < static_cast<int>(list.size())) list.erase(list.begin() + *it);
        }
    }

    void clear() {
        for (auto& list : lists_) list.clear();
    }

    // The kinds that have items, in tab order.
    std::vector<MediaKind> kinds_present() const {
        std::vector<MediaKind> kinds;
        for (const MediaKind kind : MEDIA_KINDS)
            if (!items(kind).empty()) kinds.push_back(kind);
        return kinds;
    }

private:
    std::array<std::vector<MediaMetadata>, 3> lists_;
};

}  // namespace tovrelle::ui
