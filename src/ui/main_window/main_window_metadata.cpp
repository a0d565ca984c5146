// Tags and covers of the listed items: kept for the conversion, or written
// into the source files at once.
#include <wx/msgdlg.h>

#include <deque>
#include <optional>

#include "ui/models/metadata_editor_model.h"
#include "core/metadata/retag_run.h"
#include "ui/dialogs/metadata_editor_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/start_or_report.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

// Owned by the window while a retag runs or waits; the run joins its worker
// when it goes, also when the window closes first.
struct MainWindow::InPlaceRetag {
    struct Request {
        MediaKind kind = MediaKind::audio;
        std::vector<MediaMetadata> items;
        MetadataOverrides overrides;
        std::string autodetect_kind;
    };
    MediaKind kind = MediaKind::audio;  // of the running request
    std::unique_ptr<RetagRun> run;
    std::optional<RetagOutcome> outcome;
    // Asked for while one ran: two runs on the same file would each rename
    // over the other's work, so they take turns.
    std::deque<Request> waiting;
};

void MainWindow::_on_edit_metadata(MediaKind kind, const std::vector<int>& target_rows) {
    if (run_.busy()) return;
    const auto& data = media_.items(kind);
    std::vector<MediaMetadata> items;
    std::vector<int> rows;
    for (const int row : target_rows) {
        if (row < 0 || static_cast<size_t>(row) >= data.size()) continue;
        items.push_back(data[static_cast<size_t>(row)]);
        rows.push_back(row);
    }
    if (items.empty()) return;

    MetadataEditorDialog dialog(this, items, _selected_format_key().value_or(""));
    if (dialog.ShowModal() != wxID_OK) return;
    const MetadataEditorResult result = dialog.get_result();
    const std::string autodetect_kind = dialog.autodetect_kind();

    if (result.target == MetadataTarget::inplace) {
        _start_inplace_retag(kind, std::move(items), result.overrides, autodetect_kind);
        return;
    }
    auto& list_items = media_.items(kind);
    MediaListView* list = _list_view(kind);
    for (const int row : rows) {
        // The list cannot change while the dialog is open; checked all the same.
        if (static_cast<size_t>(row) >= list_items.size()) continue;
        MediaMetadata& item = list_items[static_cast<size_t>(row)];
        item.choices.metadata_overrides = overrides_for_item(result.overrides, item, autodetect_kind);
        _set_list_row(list, row, item);
    }
    _announce_status(tr("Metadata will be applied during conversion."));
}

void MainWindow::_start_inplace_retag(MediaKind kind, std::vector<MediaMetadata> items,
                                      const MetadataOverrides& overrides, const std::string& autodetect_kind) {
    _announce_status(tr("Rewriting metadata..."));
    if (!inplace_retag_) inplace_retag_ = std::make_shared<InPlaceRetag>();
    inplace_retag_->waiting.push_back({kind, std::move(items), overrides, autodetect_kind});
    if (!inplace_retag_->run) _start_next_retag();
}

void MainWindow::_start_next_retag() {
    InPlaceRetag& retag = *inplace_retag_;
    InPlaceRetag::Request request = std::move(retag.waiting.front());
    retag.waiting.pop_front();
    retag.kind = request.kind;
    retag.outcome.reset();
    const WindowPoster post(this);
    const auto start = [&] {
        retag.run = std::make_unique<RetagRun>(std::move(request.items), request.overrides, request.autodetect_kind,
                                               [this, post](RetagOutcome outcome) {
                                                   post([this, outcome = std::move(outcome)] {
                                                       if (!inplace_retag_) return;
                                                       inplace_retag_->outcome = outcome;
                                                       _on_inplace_retag_finished();
                                                   });
                                               },
                                               RetagRun::RewriteFile{}, prober_);
        retag.run->start();
    };
    // Not started, the request and those waiting behind it are dropped: the
    // box says why, and no file was touched.
    start_or_report(this, "le re-tag", start, [this] { inplace_retag_.reset(); });
}

void MainWindow::_on_inplace_retag_finished() {
    const MediaKind kind = inplace_retag_->kind;
    const RetagOutcome outcome = std::move(*inplace_retag_->outcome);
    inplace_retag_->run.reset();  // the worker has posted its last word: this joins at once
    // The next request starts before the report, which may wait on a message box.
    if (!inplace_retag_->waiting.empty()) {
        _start_next_retag();
    } else {
        inplace_retag_.reset();
    }

    // The rows may have moved meanwhile (the list stays usable): each file's
    // items are found again by path.
    auto& list_items = media_.items(kind);
    MediaListView* list = _list_view(kind);
    for (const std::string& path : outcome.paths) {
        const auto reprobed = outcome.reprobed.find(path);
        for (size_t row = 0; row < list_items.size(); ++row) {
            MediaMetadata& item = list_items[row];
            if (item.full_path != path) continue;
            if (reprobed != outcome.reprobed.end()) {
                item.format_tags = reprobed->second.format_tags;
                item.has_cover_art = reprobed->second.has_cover_art;
            }
            // Failed files too: what was asked is either written or reported.
            item.choices.metadata_overrides = MetadataOverrides{};
            _set_list_row(list, static_cast<int>(row), item);
        }
    }

    if (outcome.failures.empty()) {
        _announce_status(tr("Metadata rewritten on the original file(s)."));
        return;
    }
    wxString message = tr("Some files could not be re-tagged:");
    for (const RetagFailure& failure : outcome.failures)
        message += "\n" + trf("{name}: {message}", {{"name", failure.name}, {"message", failure.message}});
    _set_status(tr("Metadata rewrite finished with errors."));
    wxMessageBox(message, tr("Error"), wxOK | wxICON_ERROR, this);
}

}  // namespace tovrelle::ui
