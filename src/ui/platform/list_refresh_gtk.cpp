#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "ui/list_refresh.h"

namespace tovrelle::ui {

namespace {

GtkTreeView* tree_view_of(wxDataViewCtrl* list) {
    if (!list) return nullptr;
    GtkWidget* widget = GTK_WIDGET(list->GetHandle());
    GtkWidget* tree = GTK_IS_SCROLLED_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    return tree && GTK_IS_TREE_VIEW(tree) ? GTK_TREE_VIEW(tree) : nullptr;
}

}  // namespace

void keep_column_headers_out_of_tab_order(wxDataViewCtrl* list) {
    GtkTreeView* tree = tree_view_of(list);
    if (!tree) return;
    const int columns = static_cast<int>(gtk_tree_view_get_n_columns(tree));
    for (int i = 0; i < columns; ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i);
        GtkWidget* button = column ? gtk_tree_view_column_get_button(column) : nullptr;
        if (button) gtk_widget_set_can_focus(button, FALSE);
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
