// A face's renderers by model type: a new kind of view is drawn once its model class and its renderer
// exist, with no other renderer or face code touched; a subclass that adds only behaviour is drawn as
// its parent.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/headless_face.h"
#include "platform/ui/renderer_registry.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// A renderer that draws its view as a line of text.
class TextRenderer : public ViewRenderer {
 public:
  void viewSubviewsDidChange() override {}
  std::string drawn;
};

// The new kind of view: a model class...
class Badge : public View {
 public:
  static std::shared_ptr<Badge> create() { return std::shared_ptr<Badge>(new Badge()); }
  int count() const { return count_; }
  void setCount(int count) { update(count_, count); }
  std::string kind() const override { return "Badge"; }

 protected:
  Badge() : View({0, 0, 20, 20}) {}

 private:
  int count_ = 0;
};

// ...and its renderer.
class BadgeRenderer final : public TextRenderer {
 public:
  explicit BadgeRenderer(Badge& badge) : badge_(badge) {}
  void viewDidChange() override { drawn = std::to_string(badge_.count()) + " new"; }

 private:
  Badge& badge_;
};

// A renderer the face had before the badge came.
class PageRenderer final : public TextRenderer {
 public:
  explicit PageRenderer(WebView&) {}
  void viewDidChange() override { drawn = "a page"; }
};

// A badge that only behaves differently.
class QuietBadge : public Badge {
 public:
  static std::shared_ptr<QuietBadge> create() { return std::shared_ptr<QuietBadge>(new QuietBadge()); }
};

// A face that draws each view that changes with the renderer of its model type.
class TextFace final : public HeadlessFace {
 public:
  TextFace() {
    renderers.add<WebView>([](WebView& view) { return std::make_unique<PageRenderer>(view); });
    renderers.add<Badge>([](Badge& badge) { return std::make_unique<BadgeRenderer>(badge); });
  }
  void viewDidChange(View& view) override {
    if (!view.renderer()) {
      auto made = renderers.make(view);
      if (!made) return;  // a plain view: nothing but its background to draw
      view.setRenderer(std::move(made));
    }
    view.renderer()->viewDidChange();
  }
  static std::string drawnOf(const View& view) {
    const auto* renderer = dynamic_cast<const TextRenderer*>(view.renderer());
    return renderer ? renderer->drawn : "(not drawn)";
  }
  RendererRegistry<TextRenderer> renderers;
};

TEST(RendererRegistryTest, EachViewIsDrawnByTheRendererOfItsModelType) {
  ScopedFace face(std::make_shared<TextFace>());
  auto badge = Badge::create();
  auto quiet = QuietBadge::create();
  auto page = WebView::create({0, 0, 10, 10});
  auto plain = View::create({0, 0, 10, 10});
  auto window = Window::create({0, 0, 10, 10});

  badge->setCount(3);
  quiet->setCount(1);
  page->setAlpha(0.5);
  plain->setAlpha(0.5);
  window->setAlpha(0.5);

  EXPECT_EQ(TextFace::drawnOf(*badge), "3 new");
  EXPECT_EQ(TextFace::drawnOf(*quiet), "1 new");
  EXPECT_EQ(TextFace::drawnOf(*page), "a page");
  EXPECT_EQ(TextFace::drawnOf(*plain), "(not drawn)");
  EXPECT_EQ(TextFace::drawnOf(*window), "(not drawn)");

  // The model tells the renderer it made of every later change.
  badge->setCount(4);
  EXPECT_EQ(TextFace::drawnOf(*badge), "4 new");
}

}  // namespace
}  // namespace platform
