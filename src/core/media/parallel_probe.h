#pragma once
// Probes many files at once while keeping the order a one-by-one probe gives.
#include <functional>
#include <string>
#include <vector>

#include "core/media/probe.h"

namespace tovrelle {

// Runs `prober.analyze` on every path with at most `workers` probes at a time
// and returns the records in the order of `paths`. `on_wait` is called on the
// calling thread about every 20 ms until all are done, so a window can stay
// painted and readable meanwhile.
std::vector<MediaMetadata> probe_files_in_order(const FileProber& prober,
                                                const std::vector<std::string>& paths,
                                                unsigned workers,
                                                const std::function<void()>& on_wait = {});

// Probe threads for this machine: one per logical processor, up to the number
// of probe helpers that may run at once.
unsigned default_probe_workers();

}  // namespace tovrelle
