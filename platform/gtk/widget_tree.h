#pragma once

// Small helpers for the widget trees the face builds.

#include <vector>

#include <gtk/gtk.h>

namespace platform::gtk {

// A length in points as whole pixels (the screen's scale is 1).
inline int points(double value) { return static_cast<int>(value + (value >= 0 ? 0.5 : -0.5)); }

inline std::vector<GtkWidget*> childrenOf(GtkWidget* container) {
  std::vector<GtkWidget*> children;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item; item = item->next) children.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return children;
}

inline void removeChildren(GtkWidget* container) {
  for (GtkWidget* child : childrenOf(container)) gtk_container_remove(GTK_CONTAINER(container), child);
}

// Makes `wanted` the children of `fixed`, in that order (GtkFixed draws its children in the order they
// were put), each put anew at the origin until its renderer places it. The children before the first
// one out of place stay as they are, so a widget in the middle of a transition below a new one goes
// on undisturbed. False when they were in place already.
inline bool restackChildren(GtkWidget* fixed, const std::vector<GtkWidget*>& wanted) {
  const std::vector<GtkWidget*> current = childrenOf(fixed);
  if (current == wanted) return false;
  std::size_t kept = 0;
  while (kept < current.size() && kept < wanted.size() && current[kept] == wanted[kept]) ++kept;
  for (std::size_t i = kept; i < wanted.size(); ++i) g_object_ref(wanted[i]);
  for (std::size_t i = kept; i < current.size(); ++i) gtk_container_remove(GTK_CONTAINER(fixed), current[i]);
  for (std::size_t i = kept; i < wanted.size(); ++i) {
    GtkWidget* child = wanted[i];
    if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_container_remove(GTK_CONTAINER(parent), child);
    gtk_fixed_put(GTK_FIXED(fixed), child, 0, 0);
    g_object_unref(child);
  }
  return true;
}

}  // namespace platform::gtk
