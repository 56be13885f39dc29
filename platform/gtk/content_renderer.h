#pragma once

// What a view of one model type shows inside its frame, under its subviews (a page, a text, a spinner),
// besides what every view has (its frame, background, opacity and subviews: view_renderer.h). A model
// type that shows more brings one renderer class in a file of its own and registers it there:
//
//   namespace { const RendererRegistration<Label, LabelRenderer> registration; }
//
// The registration runs when the program starts; the GTK face is linked whole, so every renderer file is
// part of any program that uses the face. Main thread only.

#include <memory>

#include <gtk/gtk.h>

#include "platform/ui/renderer_registry.h"

namespace platform::gtk {

class ContentRenderer {
 public:
  virtual ~ContentRenderer() = default;
  // The widget showing the content, sized to the view by the view's renderer; nullptr shows nothing.
  virtual GtkWidget* widget() const = 0;
  // The model changed: show its new state.
  virtual void update() {}
};

RendererRegistry<ContentRenderer>& contentRenderers();

// Registers `Renderer`, made with the model view it draws, for model type `Model`.
template <typename Model, typename Renderer>
struct RendererRegistration {
  RendererRegistration() {
    contentRenderers().add<Model>([](Model& view) { return std::make_unique<Renderer>(view); });
  }
};

}  // namespace platform::gtk
