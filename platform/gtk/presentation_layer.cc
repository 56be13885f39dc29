#include "platform/gtk/presentation_layer.h"

#include <utility>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/view_renderer.h"
#include "platform/gtk/widget_tree.h"
#include "platform/ui/screen.h"

namespace platform::gtk {

PresentationLayer::PresentationLayer(const std::shared_ptr<View>& view)
    : view_(view),
      stack_(GTK_WIDGET(g_object_ref_sink(gtk_stack_new()))),
      empty_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      // Held, so that the widget can still be taken out of the stack after its view has gone.
      page_(GTK_WIDGET(g_object_ref(GtkViewRenderer::of(*view).widget()))) {
  const Rect bounds = Screen::main().bounds();
  gtk_widget_set_size_request(stack_, points(bounds.width), points(bounds.height));
  gtk_stack_set_transition_duration(GTK_STACK(stack_), kTransitionMilliseconds);
  // The empty page comes first, so that it is what the stack shows until the view comes in.
  gtk_widget_show(empty_);
  gtk_container_add(GTK_CONTAINER(stack_), empty_);
  if (GtkWidget* parent = gtk_widget_get_parent(page_)) gtk_container_remove(GTK_CONTAINER(parent), page_);
  gtk_container_add(GTK_CONTAINER(stack_), page_);
  gtk_stack_set_visible_child(GTK_STACK(stack_), empty_);
  gtk_widget_show(stack_);
  // The end of a transition is handled on a later turn: whoever waits for it may let this layer go,
  // which must not happen inside the stack's own signal.
  transitionRunning_ = connectSignal<void(GParamSpec*)>(
      stack_, "notify::transition-running", [this, alive = std::weak_ptr<int>(alive_)](GParamSpec*) {
        if (isMoving()) return;
        dispatchAsyncMain([this, alive] {
          if (alive.lock() && !isMoving()) transitionEnded();
        });
      });
}

PresentationLayer::~PresentationLayer() {
  transitionRunning_.disconnect();
  // The view's widget belongs to its renderer: it is taken out before the stack goes with its children.
  if (gtk_widget_get_parent(page_) == stack_) gtk_container_remove(GTK_CONTAINER(stack_), page_);
  g_object_unref(page_);
  if (GtkWidget* parent = gtk_widget_get_parent(stack_)) gtk_container_remove(GTK_CONTAINER(parent), stack_);
  gtk_widget_destroy(stack_);
  g_object_unref(stack_);
}

bool PresentationLayer::isMoving() const { return gtk_stack_get_transition_running(GTK_STACK(stack_)) != FALSE; }

void PresentationLayer::bringIn(bool animated, std::function<void()> done) {
  show(page_, animated ? GTK_STACK_TRANSITION_TYPE_OVER_UP : GTK_STACK_TRANSITION_TYPE_NONE, std::move(done));
}

void PresentationLayer::takeOut(bool animated, std::function<void()> done) {
  leaving_ = view_.lock();
  show(empty_, animated ? GTK_STACK_TRANSITION_TYPE_UNDER_DOWN : GTK_STACK_TRANSITION_TYPE_NONE, std::move(done));
}

void PresentationLayer::show(GtkWidget* page, GtkStackTransitionType transition, std::function<void()> done) {
  gtk_stack_set_transition_type(GTK_STACK(stack_), transition);
  gtk_stack_set_visible_child(GTK_STACK(stack_), page);
  waiting_.push_back(std::move(done));
  // GTK moves nothing when animations are off, the screen is not shown or no transition was asked for.
  if (!isMoving()) transitionEnded();  // may end this layer: nothing here is touched after it
}

void PresentationLayer::transitionEnded() {
  auto waiting = std::exchange(waiting_, {});
  for (auto& done : waiting) {
    if (done) done();
  }
}

}  // namespace platform::gtk
