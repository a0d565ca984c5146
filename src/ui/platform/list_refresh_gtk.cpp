#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "ui/list_refresh.h"

namespace tovrelle::ui {

void announce_row_changed(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    GtkWidget* widget = GTK_WIDGET(list->GetHandle());
    GtkWidget* tree = GTK_IS_SCROLLED_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    if (!tree || !GTK_IS_TREE_VIEW(tree)) return;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
    if (!model) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(model, &iter, path)) gtk_tree_model_row_changed(model, path, &iter);
    gtk_tree_path_free(path);
}

}  // namespace tovrelle::ui
