// GTK: names go straight to the ATK object that AT-SPI reads.
#include <gtk/gtk.h>
#include <wx/dataview.h>

#include "ui/widgets/accessibility.h"

namespace tovrelle::ui {
namespace {

AtkObject* accessible_of(GtkWidget* widget) { return widget ? gtk_widget_get_accessible(widget) : nullptr; }

// A scrolled list's focusable part is its inner tree view (a multi-line text
// box's, its text view); it must carry the name and description too, since
// that is what the screen reader lands on.
GtkWidget* inner_tree_view(GtkWidget* widget) {
    if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    return child && (GTK_IS_TREE_VIEW(child) || GTK_IS_TEXT_VIEW(child)) ? child : nullptr;
}

template <typename Apply>
void for_window_and_table(wxWindow* window, Apply apply) {
    if (!window) return;
    GtkWidget* widget = GTK_WIDGET(window->GetHandle());
    if (AtkObject* accessible = accessible_of(widget)) apply(accessible);
    if (AtkObject* table = accessible_of(inner_tree_view(widget))) apply(table);
}

gboolean name_message_box_by_title(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer) {
    if (n_values < 1) return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!object || !GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
    const gchar* title = gtk_window_get_title(GTK_WINDOW(object));
    AtkObject* accessible = accessible_of(GTK_WIDGET(object));
    if (accessible && title && *title) atk_object_set_name(accessible, title);
    return TRUE;  // stay installed
}

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (!window) return;
    window->SetName(name);
    for_window_and_table(window, [&](AtkObject* accessible) { atk_object_set_name(accessible, name.utf8_str()); });
    drop_guessed_labels(window);
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    for_window_and_table(window, [&](AtkObject* accessible) {
        atk_object_set_description(accessible, description.utf8_str());
    });
    // A list's tooltip belongs on the table that takes the focus, not on the
    // scrolled window around it.
    if (GtkWidget* table = window ? inner_tree_view(GTK_WIDGET(window->GetHandle())) : nullptr)
        gtk_widget_set_tooltip_text(table, description.utf8_str());
}

void drop_guessed_labels(wxWindow* window) {
    // wx links each static text or box title to the next focusable control as
    // its mnemonic label when it orders the Tab chain (on idle, after the
    // window named its controls), and GTK turns such a link into the
    // labelled-by relation whenever the set has none: a hidden note, or a box
    // title on the OK button, is then read as the control's label. The control
    // labelled by itself (its own name, read once: a screen reader drops a
    // label that is the control itself) keeps the guess out for good.
    // (A relation without targets would do, but crashes the AT-SPI bridge.)
    // Radio buttons are left without: Orca reads a radio button's first label
    // as its group's title, self or not, and would say the name twice; a text
    // before one is kept from labelling it where it is made
    // (describe_by_text).
    const bool radio = window && GTK_IS_RADIO_BUTTON(GTK_WIDGET(window->GetHandle()));
    for_window_and_table(window, [radio](AtkObject* accessible) {
        AtkRelationSet* relations = atk_object_ref_relation_set(accessible);
        if (!relations) return;
        if (AtkRelation* guessed = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY))
            atk_relation_set_remove(relations, guessed);
        if (radio) {
            g_object_unref(relations);
            return;
        }
        AtkObject* itself[1] = {accessible};
        AtkRelation* own = atk_relation_new(itself, 1, ATK_RELATION_LABELLED_BY);
        if (own) {
            atk_relation_set_add(relations, own);
            g_object_unref(own);
        }
        g_object_unref(relations);
    });
}

void describe_by_text(wxWindow* control, wxWindow* text, const wxString& description) {
    if (!control || !text) return;
    GtkWidget* label = GTK_WIDGET(text->GetHandle());
    if (GTK_IS_LABEL(label)) {
        // wx makes the text the mnemonic label of the next control each time
        // it orders the Tab chain: the link is cut as soon as it is made.
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), nullptr);
        g_signal_connect(label, "notify::mnemonic-widget", G_CALLBACK(+[](GtkLabel* self, GParamSpec*, gpointer) {
                             if (gtk_label_get_mnemonic_widget(self)) gtk_label_set_mnemonic_widget(self, nullptr);
                         }),
                         nullptr);
    }
    AtkObject* described = accessible_of(GTK_WIDGET(control->GetHandle()));
    AtkObject* note = accessible_of(label);
    if (!described || !note) return;
    // Related to the control it tells about, the text is not read again
    // among the dialog's loose texts.
    atk_object_add_relationship(note, ATK_RELATION_DESCRIPTION_FOR, described);
    atk_object_add_relationship(described, ATK_RELATION_DESCRIBED_BY, note);
    atk_object_set_description(described, description.utf8_str());
}

void give_dialog_role(wxWindow* dialog, const wxString& description) {
    if (!dialog) return;
    AtkObject* accessible = accessible_of(GTK_WIDGET(dialog->GetHandle()));
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    atk_object_set_name(accessible, dialog->GetLabel().utf8_str());  // a window's label is its title
    atk_object_set_description(accessible, description.utf8_str());
}

void relate_text_to_dialog(wxWindow* dialog, wxWindow* text) {
    if (!dialog || !text) return;
    AtkObject* window = accessible_of(GTK_WIDGET(dialog->GetHandle()));
    AtkObject* note = accessible_of(GTK_WIDGET(text->GetHandle()));
    if (!window || !note) return;
    // Orca reads a dialog's loose texts (those in no relation) in place of
    // its description; related, the text is read once, in the description.
    atk_object_add_relationship(note, ATK_RELATION_DESCRIPTION_FOR, window);
    atk_object_add_relationship(window, ATK_RELATION_DESCRIBED_BY, note);
}

void announce_message_boxes_by_title() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A message box is built inside ShowModal, out of reach; its title is
    // set before it is shown, so the name is fixed when it shows.
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, name_message_box_by_title, nullptr,
                               nullptr);
}

void expose_status_text(wxWindow* status_bar, const wxString& text) {
    if (!status_bar) return;
    GtkWidget* widget = GTK_WIDGET(status_bar->GetHandle());
    AtkObject* accessible = accessible_of(widget);
    if (!accessible) return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, text.utf8_str());
}

void make_text_focusable(wxWindow* text) {
    if (!text) return;
    GtkWidget* widget = GTK_WIDGET(text->GetHandle());
    if (GTK_IS_LABEL(widget)) gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
    gtk_widget_set_can_focus(widget, TRUE);
}

void focus_text(wxWindow* text) {
    if (!text) return;
    GtkWidget* widget = GTK_WIDGET(text->GetHandle());
    gtk_widget_grab_focus(widget);
    // A selectable label selects its whole text when focused by a grab; the
    // caret at the start reads it without announcing a selection.
    if (GTK_IS_LABEL(widget)) gtk_label_select_region(GTK_LABEL(widget), 0, 0);
}

}  // namespace tovrelle::ui
