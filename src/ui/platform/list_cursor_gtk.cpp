#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "ui/widgets/list_cursor.h"

namespace tovrelle::ui {

void move_list_cursor(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    GtkWidget* widget = GTK_WIDGET(list->GetHandle());
    GtkWidget* tree = GTK_IS_SCROLLED_WINDOW(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    if (!tree || !GTK_IS_TREE_VIEW(tree)) return;
    // What the arrow keys call: the tree view's accessible object then tells
    // the screen reader which cell has the focus.
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree), path, nullptr, FALSE, 0.0F, 0.0F);
    gtk_tree_path_free(path);
}

}  // namespace tovrelle::ui
