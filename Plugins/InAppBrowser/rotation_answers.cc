/*
 * Each answer comes from the orientation delegate when the shared pointer holds one; with an empty
 * pointer both autorotation questions get true and the supported mask is portrait alone, so any
 * controller calling these falls back the same way.
 */
#include "Plugins/InAppBrowser/rotation_answers.h"

namespace inappbrowser {

bool shouldAutorotateAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate) {
  return delegate ? delegate->shouldAutorotate() : true;
}

unsigned supportedInterfaceOrientationsAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate) {
  return delegate ? delegate->supportedInterfaceOrientations()
                  : platform::orientationMaskOf(platform::kOrientationPortrait);
}

bool shouldAutorotateToInterfaceOrientationAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate,
                                                  platform::InterfaceOrientation orientation) {
  return delegate ? delegate->shouldAutorotateToInterfaceOrientation(orientation) : true;
}

}  // namespace inappbrowser
