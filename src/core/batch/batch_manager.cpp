// BatchConversionManager: job expansion, output path reservation, start and stop.
#include "core/batch/batch_manager.h"

#include <algorithm>

#include "platform/files.h"

#include "core/convert/conversion_naming.h"
#include "core/cue/cue.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/edit/segments.h"

namespace tovrelle {

namespace {

// Two paths that name the same file give the same key. An existing file is
// known by its identity (device and inode), so another spelling of it (case
// on vfat or a network share, a hard link, a linked folder) is still the same
// file; a path with nothing behind it is known by its absolute, resolved form.
std::string path_key(const std::filesystem::path& path) {
    // Every filesystem call here takes an error code, so an unreadable or odd path yields a weaker
    // key instead of an exception. The callers only compare keys or store them in sets; a key is
    // not a path to open.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    if (auto identity = platform::file_identity_key(absolute)) return *identity;
    // weakly_canonical resolves the links of the part that exists and tidies the rest as text, so
    // an output not yet written still gets one key for "/music/./new.mp3" and "/music/new.mp3".
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute.lexically_normal();
    return platform::path_comparison_key(resolved);
}

// Anything at the path counts, a dangling link included: writing through it
// would create a file somewhere else.
bool something_exists_at(const std::filesystem::path& path) {
    // symlink_status looks at the link itself and does not follow it; plain exists(path) would
    // report a dangling link as absent.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// song.mp3, song (1).mp3, song (2).mp3 ..., always built from the base, the
// stem shortened when the name would pass the file systems' length limit.
std::filesystem::path numbered_candidate(const std::filesystem::path& base, int number) {
    // Number 0 gives the base name unchanged and 2 gives " (2)". The suffix is passed apart from
    // the stem so that shortening a long name cannot cut off the number, which would make
    // successive candidates equal.
    const std::string suffix = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    return base.parent_path() /
           utf8_to_path(fitted_file_name(path_to_utf8(base.stem()), suffix, path_to_utf8(base.extension())));
}

// Falls back to the path as given when the current directory cannot be read.
std::filesystem::path absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

// Any unknown or empty policy becomes "rename", the choice that leaves existing files alone. Later
// code can then test for overwrite and skip and treat the rest as rename.
std::string normalized_policy(const std::string& policy) {
    if (policy == OUTPUT_POLICY_OVERWRITE || policy == OUTPUT_POLICY_SKIP) return policy;
    return OUTPUT_POLICY_RENAME;
}

// The item's own format and settings when it has an output override, with the
// batch's global keys added where the override lacks them.
std::pair<std::string, Json> job_format_and_settings(const MediaMetadata& item, const std::string& batch_format,
                                                     const Json& batch_settings) {
    if (item.choices.output_override) {
        Json settings = item.choices.output_override->settings;
        for (const char* key : {"ffmpeg_threads", "preserve_metadata"}) {
            if (!settings.contains(key) && batch_settings.is_object() && batch_settings.contains(key)) {
                settings[key] = batch_settings[key];
            }
        }
        return {item.choices.output_override->format, settings};
    }
    return {batch_format, batch_settings};
}

// `total` leaves out a hidden track 0, so the disc's tracks still read 1/12 ... 12/12.
Json cue_track_tags(const CueSheet& sheet, const CueTrack& track, int total) {
    // The track number is always written, while the other tags are added only when they have text,
    // so an empty field in the sheet does not become an empty tag. A track without a performer
    // takes the album's as its artist.
    Json tags = Json::object();
    tags["track"] = std::to_string(track.number) + "/" + std::to_string(total);
    if (!track.title.empty()) tags["title"] = track.title;
    const std::string& artist = track.performer.empty() ? sheet.album_performer : track.performer;
    if (!artist.empty()) tags["artist"] = artist;
    if (!sheet.album.empty()) tags["album"] = sheet.album;
    if (!sheet.album_performer.empty()) tags["album_artist"] = sheet.album_performer;
    if (!sheet.date.empty()) tags["date"] = sheet.date;
    if (!sheet.genre.empty()) tags["genre"] = sheet.genre;
    return tags;
}

// A failing receiver must not end the preparation.
void tell_progress(const PreparationProgressCallback& report, int done, int total) {
    try {
        report(done, total);
    } catch (const std::exception& failure) {
        LOG_ERROR("Échec du rappel de préparation du lot : {}", failure.what());
    } catch (...) {
        LOG_ERROR("Échec du rappel de préparation du lot");
    }
}

}  // namespace

BatchConversionManager::BatchConversionManager(std::vector<MediaMetadata> media_list, std::string target_format,
                                               Json settings, std::filesystem::path output_dir, int max_concurrent,
                                               std::string output_policy, bool continue_on_error,
                                               bool preserve_structure, JobUpdateCallback on_job_update,
                                               BatchUpdateCallback on_batch_update,
                                               BatchCompleteCallback on_batch_complete)
    : BatchConversionManager(PrepareOnStart{}, std::move(media_list), std::move(target_format), std::move(settings),
                             std::move(output_dir), max_concurrent, std::move(output_policy), continue_on_error,
                             preserve_structure, std::move(on_job_update), std::move(on_batch_update),
                             std::move(on_batch_complete)) {
    prepare_on_start_.reset();
    _prepare(false);
}

BatchConversionManager::BatchConversionManager(PrepareOnStart prepare, std::vector<MediaMetadata> media_list,
                                               std::string target_format, Json settings,
                                               std::filesystem::path output_dir, int max_concurrent,
                                               std::string output_policy, bool continue_on_error,
                                               bool preserve_structure, JobUpdateCallback on_job_update,
                                               BatchUpdateCallback on_batch_update,
                                               BatchCompleteCallback on_batch_complete)
    : target_format_(std::move(target_format)),
      settings_(settings.is_object() ? std::move(settings) : Json::object()),
      custom_output_dir_(std::move(output_dir)),
      max_concurrent_(std::max(1, max_concurrent)),
      output_policy_(normalized_policy(output_policy)),
      continue_on_error_(continue_on_error),
      preserve_structure_(preserve_structure),
      on_job_update_(std::move(on_job_update)),
      on_batch_update_(std::move(on_batch_update)),
      on_batch_complete_(std::move(on_batch_complete)),
      prepare_on_start_(std::move(prepare)) {
    items_.reserve(media_list.size());
    for (auto& item : media_list) items_.push_back(std::make_shared<const MediaMetadata>(std::move(item)));
}

bool BatchConversionManager::_prepare(bool stoppable) {
    const auto stopped = [&] { return stoppable && stop_requested_.load(); };
    for (const auto& item : items_) {
        if (stopped()) return false;
        input_keys_.insert(path_key(item->full_path));
        if (!item->cue_sheet) continue;
        // A sheet over several files cuts tracks from each of them: all are inputs.
        if (item->cue_sheet->audio_ref && !item->cue_sheet->audio_ref->empty()) {
            input_keys_.insert(path_key(*item->cue_sheet->audio_ref));
        }
        for (const auto& track : item->cue_sheet->tracks) {
            const std::string audio = cue_track_audio(*item->cue_sheet, track);
            if (!audio.empty()) input_keys_.insert(path_key(audio));
        }
    }
    const int total = static_cast<int>(items_.size());
    const PreparationProgressCallback report = stoppable && prepare_on_start_ && total >= PREPARATION_PROGRESS_FROM_ITEMS
                                                   ? prepare_on_start_->on_progress
                                                   : PreparationProgressCallback{};
    int reported_percent = -1;
    ReservedOutputs reserved;
    for (size_t item_index = 0; item_index < items_.size(); ++item_index) {
        if (stopped()) return false;
        if (report) {
            const int percent = static_cast<int>(item_index * 100 / items_.size());
            if (percent != reported_percent) {
                reported_percent = percent;
                tell_progress(report, static_cast<int>(item_index), total);
            }
        }
        const size_t first_job = jobs_.size();
        if (stoppable) {
            // Made far from the window that asked, one item's failure is that item's error.
            try {
                _expand_item(items_[item_index], reserved);
            } catch (const std::exception& failure) {
                jobs_.resize(first_job);
                const auto [format, settings] = job_format_and_settings(*items_[item_index], target_format_, settings_);
                _add_prepared_error(items_[item_index], format, settings, failure.what());
            }
        } else {
            _expand_item(items_[item_index], reserved);
        }
        for (size_t job = first_job; job < jobs_.size(); ++job) jobs_[job].item_index = static_cast<int>(item_index);
    }
    if (report) tell_progress(report, total, total);

    if (!custom_output_dir_.empty()) {
        primary_output_dir_ = custom_output_dir_;
    } else {
        for (const auto& job : jobs_) {
            if (job.output_path.empty()) continue;
            primary_output_dir_ = job.output_path.parent_path();
            break;
        }
    }
    LOG_INFO("Lot de conversion préparé : {} tâche(s) pour {} élément(s), format {}, politique {}", jobs_.size(),
             items_.size(), target_format_, output_policy_);
    return true;
}

// A std::thread that is still joinable when destroyed ends the program, so each path below leaves
// the controller joined or detached. It is not joinable when start() was never called or wait()
// has already joined it.
BatchConversionManager::~BatchConversionManager() {
    std::lock_guard guard(controller_mutex_);
    if (!controller_.joinable()) return;
    if (controller_.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own completion callback: the thread ends by itself.
        controller_.detach();
        return;
    }
    // stop() comes before the join; otherwise the destructor would wait for the whole remaining
    // batch to convert.
    stop();
    controller_.join();
}

void BatchConversionManager::_expand_item(const std::shared_ptr<const MediaMetadata>& item,
                                          ReservedOutputs& reserved) {
    const auto [format, settings] = job_format_and_settings(*item, target_format_, settings_);
    const std::filesystem::path relative_dir = preserve_structure_ ? item->relative_dir : std::string();
    if (item->segment_plan) {
        _add_segment_jobs(item, format, settings, relative_dir, reserved);
    } else if (item->cue_sheet) {
        _add_cue_jobs(item, format, settings, relative_dir, reserved);
    } else {
        _add_normal_job(item, format, settings, relative_dir, reserved);
    }
}

// The reference points into jobs_ and is valid only until the next job is appended, so callers
// fill in the input path, clip and tags at once. They may do so whatever the outcome was, since a
// job is appended in every case.
BatchJob& BatchConversionManager::_add_reserved_job(const std::shared_ptr<const MediaMetadata>& item,
                                                    const std::string& format, const Json& settings,
                                                    const OutputReservation& reservation, double weight) {
    if (reservation.outcome == OutputReservation::Outcome::no_free_name) {
        _add_prepared_error(item, format, settings,
                            _translatef(NO_FREE_OUTPUT_NAME_MESSAGE, {{"name", path_to_utf8(reservation.path.filename())}}));
        return jobs_.back();
    }
    BatchJob job;
    // Taken before the append, so the index equals the position the job is about to get. jobs()
    // and its readers rely on that.
    job.index = static_cast<int>(jobs_.size());
    job.meta = item;
    job.target_format = format;
    job.settings = settings;
    job.weight = weight;
    if (reservation.outcome == OutputReservation::Outcome::path) {
        job.output_path = reservation.path;
    } else {
        // The remaining outcome is skip: the job is born in its final state, at 100 percent and
        // with an empty output path.
        job.state = JobState::skipped;
        job.progress = 100;
        job.skip_reason = SkipReason::exists;
    }
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

void BatchConversionManager::_add_prepared_error(const std::shared_ptr<const MediaMetadata>& item,
                                                 const std::string& format, const Json& settings,
                                                 const std::string& message) {
    BatchJob job;
    job.index = static_cast<int>(jobs_.size());
    job.meta = item;
    job.target_format = format;
    job.settings = settings;
    job.weight = 1.0;
    job.state = JobState::error;
    job.progress = 100;
    job.outcome.message = message;
    job.outcome.reason = message;
    LOG_WARNING("Tâche {} impossible à préparer ({}) : {}", job.index, item->full_path, message);
    jobs_.push_back(std::move(job));
}

void BatchConversionManager::_add_normal_job(const std::shared_ptr<const MediaMetadata>& item,
                                             const std::string& format, const Json& settings,
                                             const std::filesystem::path& relative_dir,
                                             ReservedOutputs& reserved) {
    const auto base = build_output_path(item->full_path, format, custom_output_dir_, relative_dir);
    const auto reservation = _reserve_output_path(base, reserved, item->full_path);
    _add_reserved_job(item, format, settings, reservation, item->duration > 0 ? item->duration : 1.0);
}

void BatchConversionManager::_add_cue_jobs(const std::shared_ptr<const MediaMetadata>& item,
                                           const std::string& format, const Json& settings,
                                           const std::filesystem::path& relative_dir,
                                           ReservedOutputs& reserved) {
    const CueSheet& sheet = *item->cue_sheet;
    const bool has_audio = sheet.audio_ref && !sheet.audio_ref->empty();
    if (!item->cue_error.empty() || !has_audio || sheet.tracks.empty()) {
        _add_prepared_error(item, format, settings,
                            item->cue_error.empty() ? _translate(CUE_NOT_SPLITTABLE_MESSAGE) : item->cue_error);
        return;
    }
    // A sheet may cut several files; when each file is one track, the files
    // convert whole and only take the track's tags.
    const bool whole_files = cue_tracks_are_whole_files(sheet);
    const int total = cue_numbered_track_count(sheet);
    for (const auto& track : sheet.tracks) {
        const std::filesystem::path audio_path = cue_track_audio(sheet, track);
        const auto base = build_cue_track_output_path(audio_path, sheet.album, track.number, total, track.title,
                                                      format, custom_output_dir_, relative_dir);
        const auto reservation = _reserve_output_path(base, reserved, audio_path);
        const double weight =
            track.end_ms ? static_cast<double>(*track.end_ms - track.start_ms) / 1000.0 : 1.0;
        BatchJob& job = _add_reserved_job(item, format, settings, reservation, std::max(weight, 0.1));
        job.input_path = audio_path;
        // A whole file is the clip from 0 to its end: the job still writes the
        // track's tags instead of the file's own.
        job.clip = whole_files ? ClipRange{0, std::nullopt} : ClipRange{track.start_ms, track.end_ms};
        // The album's duration is the sum of its files; a whole file lasts its own.
        if (whole_files && track.end_ms) job.input_seconds = static_cast<double>(*track.end_ms) / 1000.0;
        job.tag_overrides = cue_track_tags(sheet, track, total);
    }
}

void BatchConversionManager::_add_segment_jobs(const std::shared_ptr<const MediaMetadata>& item,
                                               const std::string& format, const Json& settings,
                                               const std::filesystem::path& relative_dir,
                                               ReservedOutputs& reserved) {
    const SegmentPlan& plan = *item->segment_plan;
    const auto regions = kept_regions(plan);
    if (regions.empty()) {
        _add_prepared_error(item, format, settings, _translate(NO_KEPT_SEGMENT_MESSAGE));
        return;
    }
    const int total = static_cast<int>(regions.size());
    for (int number = 1; number <= total; ++number) {
        const auto [start_ms, end_ms] = regions[static_cast<size_t>(number - 1)];
        std::string label;
        for (const auto& segment : plan.segments) {
            if (segment.keep && segment.start_ms == start_ms) {
                label = segment.label;
                break;
            }
        }
        const auto base = build_segment_output_path(item->full_path, number, total, label, format,
                                                    custom_output_dir_, relative_dir);
        const auto reservation = _reserve_output_path(base, reserved, item->full_path);
        const double weight = static_cast<double>(end_ms - start_ms) / 1000.0;
        BatchJob& job = _add_reserved_job(item, format, settings, reservation, std::max(weight, 0.1));
        job.input_path = item->full_path;
        job.clip = ClipRange{start_ms, end_ms};
        if (!label.empty()) job.tag_overrides = Json{{"title", label}};
    }
}

BatchConversionManager::OutputReservation BatchConversionManager::_reserve_output_path(
    const std::filesystem::path& base, ReservedOutputs& reserved, const std::filesystem::path& input_path) const {
    const std::string base_text = path_to_utf8(absolute_path(base));
    if (reserved.exhausted.contains(base_text)) return {OutputReservation::Outcome::no_free_name, base};
    const std::string input_key = path_key(input_path);
    // Under "skip" a taken name ends the search at once, so only the numbers
    // passed over for inputs are ever tried: no counter is needed, and one
    // would skip names that "skip" must see.
    const bool counted = output_policy_ != OUTPUT_POLICY_SKIP;
    int& next_number = reserved.next_number[base_text];
    const int first = counted ? next_number : 0;
    // Every candidate is still checked against the disk, the inputs and the
    // reserved keys: the counter only says where to start.
    for (int tried = 0; tried < MAX_OUTPUT_NAME_CANDIDATES; ++tried) {
        const int number = first + tried;
        const auto candidate = absolute_path(numbered_candidate(base, number));
        const std::string key = path_key(candidate);
        const bool is_input = key == input_key;
        // Another item's file (or a cue sheet's audio) is read by this batch:
        // writing there would destroy it, whatever the policy.
        const bool is_batch_input = input_keys_.contains(key);
        if (!is_input && !is_batch_input && !reserved.keys.contains(key) &&
            (output_policy_ == OUTPUT_POLICY_OVERWRITE || !something_exists_at(candidate))) {
            reserved.keys.insert(key);
            if (counted) next_number = number + 1;
            return {OutputReservation::Outcome::path, candidate};
        }
        // An input of the batch is never a reason to skip: the job moves to "(1)".
        if (output_policy_ == OUTPUT_POLICY_SKIP && !is_input && !is_batch_input) {
            LOG_INFO("Sortie déjà présente, tâche ignorée : {}", path_to_utf8(candidate));
            return {OutputReservation::Outcome::skip, {}};
        }
    }
    // Later jobs of the same name would search the same taken names again.
    reserved.exhausted.insert(base_text);
    LOG_ERROR("Aucun nom libre après {} essais pour {}", MAX_OUTPUT_NAME_CANDIDATES, path_to_utf8(base));
    return {OutputReservation::Outcome::no_free_name, base};
}

std::vector<BatchJob> BatchConversionManager::jobs() const {
    // The copy is made under the lock, so the caller gets a consistent list that later updates do
    // not touch.
    std::lock_guard guard(lock_);
    return jobs_;
}

bool BatchConversionManager::start() {
    // Makes the test and the setting of started_ one step, so two simultaneous calls cannot both
    // create a thread. started_ is not cleared here or in wait(), so a finished manager refuses a
    // second start.
    std::lock_guard guard(controller_mutex_);
    if (started_) return false;
    started_ = true;
    controller_ = std::thread([this] { _run(); });
    return true;
}

void BatchConversionManager::stop() {
    // The flag is set before the running tasks are listed, so code that checks it from then on
    // sees the request even if its task is not in the list.
    stop_requested_ = true;
    std::vector<std::shared_ptr<ConversionTask>> running;
    {
        std::lock_guard guard(lock_);
        // Copying the shared pointers keeps each task alive after the lock is released. The tasks
        // are then stopped without the lock, so a job thread that needs it to record its end is
        // not held up.
        for (const auto& [index, task] : running_tasks_) running.push_back(task);
    }
    if (!running.empty()) LOG_INFO("Arrêt du lot demandé : {} conversion(s) en cours interrompue(s)", running.size());
    for (const auto& task : running) task->stop();
}

void BatchConversionManager::wait() {
    // The mutex stays held during the join, so a concurrent start(), wait() or destructor blocks
    // until the run ends. stop() does not take it and can therefore cut a wait short from another
    // thread. A call from the controller itself skips the join, as a thread cannot join itself.
    std::lock_guard guard(controller_mutex_);
    if (controller_.joinable() && controller_.get_id() != std::this_thread::get_id()) controller_.join();
}

}  // namespace tovrelle
