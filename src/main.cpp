// Entry point: configuration, log and language come first, then the window system.
#include <wx/app.h>

#include <exception>
#include <string>
#include <vector>

#include "core/app/app_info.h"
#include "core/settings/config_file.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/online/updater_download.h"
#include "ui/app.h"

wxIMPLEMENT_APP_NO_MAIN(tovrelle::ui::TovrelleApp);

namespace {

void init_i18n(const tovrelle::Json& raw_config) {
    using namespace tovrelle;
    LOG_DEBUG("Initialisation du système de traduction...");
    try {
        // Anything but a text reads as "auto", as the language choice does.
        const std::string preferred = read_string_member(raw_config, "ui_language").value_or(AUTO_LANGUAGE_CODE);
        const InstalledLanguage installed = install_language_from(path_to_utf8(get_resource_dir() / "locales"),
                                                                 is_development_run(), preferred, /*prefer_po=*/true);
        LOG_INFO("Langue '{}' chargée depuis: {}.", installed.code, installed.source);
    } catch (const std::exception& error) {
        LOG_WARNING("Échec du chargement de la langue : {}. Repli sur l'anglais.", error.what());
    }
}

// Every start deletes the installer handed over last time and any partial
// download. Nothing here may keep the program from starting.
void cleanup_leftover_update_files() {
    using namespace tovrelle;
    try {
        const auto removed = cleanup_update_artifacts();
        if (!removed.empty()) LOG_INFO("Nettoyage des mises à jour : {} fichier(s) supprimé(s).", removed.size());
    } catch (const std::exception& error) {
        LOG_WARNING("Nettoyage des mises à jour impossible : {}", error.what());
    } catch (...) {
        LOG_WARNING("Nettoyage des mises à jour impossible : erreur inconnue");
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tovrelle;
    const Json raw_config = load_raw_config();
    setup_logger();
    cleanup_leftover_update_files();
    // Started from its build tree, the program converts with the ffmpeg that
    // build laid beside it (the Windows build does), not with any on the path.
    if (is_development_run()) use_build_tree_tools(get_executable_dir());

    try {
        init_i18n(raw_config);
        LOG_INFO("Démarrage de l'application wxWidgets...");
        ui::TovrelleApp::set_command_line(std::vector<std::string>(argv + 1, argv + argc));
        // The toolkit sees only the program name: a file called "--display"
        // must stay a file name.
        int toolkit_argc = 1;
        char* toolkit_argv[] = {argv[0], nullptr};
        return wxEntry(toolkit_argc, toolkit_argv);
    } catch (const std::exception& error) {
        LOG_CRITICAL("Erreur critique dans le main : {}", error.what());
        throw;
    }
}
