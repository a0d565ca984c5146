#include "core/metadata/metadata_retag.h"

// Filled in by the next commit; the header is what the windows code against.
namespace tovrelle {

MetadataRetagTask::MetadataRetagTask(MediaMetadata meta, MetadataOverrides overrides)
    : meta_(std::move(meta)), overrides_(std::move(overrides)) {}

void MetadataRetagTask::run() {
    throw MetadataRetagError("not built yet");
}

std::vector<std::string> MetadataRetagTask::build_command(const std::string&) const { return {}; }

bool MetadataRetagTask::_can_change_cover() const { return false; }

}  // namespace tovrelle
