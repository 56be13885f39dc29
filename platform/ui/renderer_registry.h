#pragma once

// A face's renderers, looked up by the model type of a view. A new kind of view is a model type and a
// renderer registered for it: no renderer that exists changes, and nothing chooses among types by hand.
// A subclass of a model type that only adds behaviour (it registers nothing) is drawn by the renderer of
// the model type it derives from. Model types that bring a renderer derive from View directly, so only
// one renderer accepts such a subclass.

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/ui/view.h"

namespace platform {

template <typename Renderer>
class RendererRegistry {
 public:
  template <typename Model>
  using Factory = std::function<std::unique_ptr<Renderer>(Model& view)>;

  template <typename Model>
  void add(Factory<Model> make) {
    static_assert(std::is_base_of_v<View, Model>, "renderers draw views");
    entries_.push_back({std::type_index(typeid(Model)), [make = std::move(make)](View& view) -> std::unique_ptr<Renderer> {
                          auto* model = dynamic_cast<Model*>(&view);
                          return model ? make(*model) : nullptr;
                        }});
  }

  // A renderer for `view`: the one of its own model type, else the one of a model type it derives from;
  // nullptr when neither is registered (a plain view, drawn by what every view has).
  std::unique_ptr<Renderer> make(View& view) const {
    const std::type_index type(typeid(view));
    for (const Entry& entry : entries_) {
      if (entry.type == type) return entry.make(view);
    }
    for (const Entry& entry : entries_) {
      if (auto renderer = entry.make(view)) return renderer;
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::type_index type;
    std::function<std::unique_ptr<Renderer>(View&)> make;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform
