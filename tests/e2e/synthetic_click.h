#pragma once

// A click of the first mouse button at the middle of a widget, delivered as GTK delivers the display
// server's events: the web engine takes it for the user's own click (a user gesture), which no script
// of a page can make.

#include <gtk/gtk.h>

namespace e2e {

namespace detail {

inline void sendButtonEvent(GtkWidget* widget, GdkEventType type, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  event->button.x = x;
  event->button.y = y;
  gint originX = 0;
  gint originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  event->button.x_root = originX + x;
  event->button.y_root = originY + y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace detail

// The widget must be realised and shown.
inline void clickMiddleOf(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  double x = allocation.width / 2.0;
  double y = allocation.height / 2.0;
  // A widget without a window of its own gets events in its parent's window's coordinates.
  if (!gtk_widget_get_has_window(widget)) {
    x += allocation.x;
    y += allocation.y;
  }
  detail::sendButtonEvent(widget, GDK_BUTTON_PRESS, x, y);
  detail::sendButtonEvent(widget, GDK_BUTTON_RELEASE, x, y);
}

}  // namespace e2e
