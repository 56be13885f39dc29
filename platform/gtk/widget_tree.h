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
// were put), each at the origin until its renderer places it. False when they were so already.
inline bool restackChildren(GtkWidget* fixed, const std::vector<GtkWidget*>& wanted) {
  if (childrenOf(fixed) == wanted) return false;
  for (GtkWidget* child : wanted) g_object_ref(child);
  removeChildren(fixed);
  for (GtkWidget* child : wanted) {
    if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_container_remove(GTK_CONTAINER(parent), child);
    gtk_fixed_put(GTK_FIXED(fixed), child, 0, 0);
    g_object_unref(child);
  }
  return true;
}

}  // namespace platform::gtk
