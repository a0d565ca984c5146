#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {

namespace {

GtkTreeView* tree_view_of(wxDataViewCtrl* list) {
    if (!list) return nullptr;
    GtkWidget* widget = GTK_WIDGET(list->GetHandle());
    GtkWidget* tree = GTK_IS_SCROLLED_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    return tree && GTK_IS_TREE_VIEW(tree) ? GTK_TREE_VIEW(tree) : nullptr;
}

// Tab and Shift+Tab go straight into the table and straight out of it: the
// tree view would otherwise stop on a header on its way (wx makes them
// clickable again after the columns are set up).
gboolean tab_past_headers(GtkWidget* tree, GtkDirectionType direction, gpointer) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    g_signal_stop_emission_by_name(tree, "focus");
    if (gtk_widget_has_focus(tree)) return FALSE;  // leaving: the next control takes it
    gtk_widget_grab_focus(tree);
    return TRUE;
}

}  // namespace

void keep_column_headers_out_of_tab_order(wxDataViewCtrl* list) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    g_signal_connect(tree, "focus", G_CALLBACK(tab_past_headers), nullptr);
    const int columns = static_cast<int>(gtk_tree_view_get_n_columns(tree));
    for (int i = 0; i < columns; ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i);
        if (!column) continue;
        // A tree view moves the focus into clickable headers whatever their buttons say.
        gtk_tree_view_column_set_clickable(column, FALSE);
        if (GtkWidget* button = gtk_tree_view_column_get_button(column)) gtk_widget_set_can_focus(button, FALSE);
    }
}

void announce_row_changed(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    if (!model) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(model, &iter, path)) gtk_tree_model_row_changed(model, path, &iter);
    gtk_tree_path_free(path);
}

}  // namespace tovrelle::ui
