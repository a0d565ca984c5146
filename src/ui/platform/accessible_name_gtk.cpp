// GTK: names go straight to the ATK object that AT-SPI reads.
#include <gtk/gtk.h>

#include "ui/accessibility.h"

namespace tovrelle::ui {
namespace {

void name_widget(GtkWidget* widget, const wxString& name) {
    if (!widget) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (accessible) atk_object_set_name(accessible, name.utf8_str());
}

// A scrolled list's focusable part is its inner tree view; it must carry the
// name too, since that is what the screen reader lands on.
void name_inner_tree_view(GtkWidget* widget, const wxString& name) {
    if (!GTK_IS_SCROLLED_WINDOW(widget)) return;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && GTK_IS_TREE_VIEW(child)) name_widget(child, name);
}

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (!window) return;
    window->SetName(name);
    GtkWidget* widget = GTK_WIDGET(window->GetHandle());
    name_widget(widget, name);
    name_inner_tree_view(widget, name);
}

void expose_as_dialog(wxWindow* dialog) {
    if (!dialog) return;
    GtkWidget* widget = GTK_WIDGET(dialog->GetHandle());
    if (!widget) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (accessible) atk_object_set_role(accessible, ATK_ROLE_DIALOG);
}

void expose_status_text(wxWindow* status_bar, const wxString& text) {
    if (!status_bar) return;
    GtkWidget* widget = GTK_WIDGET(status_bar->GetHandle());
    if (!widget) return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, text.utf8_str());
}

}  // namespace tovrelle::ui
