#include "app/memory_warning_relay.h"

#include "platform/foundation/log.h"
#include "platform/ui/application.h"

namespace app {
namespace {

constexpr const char* kLogLowMemory = "the system is low on memory (level %u): emptying caches";

}  // namespace

MemoryWarningRelay::MemoryWarningRelay(GMemoryMonitor* monitor)
    : monitor_(monitor ? G_MEMORY_MONITOR(g_object_ref(monitor)) : g_memory_monitor_dup_default()) {
  if (monitor_) {
    handler_ = g_signal_connect(monitor_.get(), "low-memory-warning", G_CALLBACK(onLowMemoryWarning), this);
  }
}

MemoryWarningRelay::~MemoryWarningRelay() {
  if (handler_) g_signal_handler_disconnect(monitor_.get(), handler_);
}

void MemoryWarningRelay::onLowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer) {
  // Every level counts: the lowest already asks applications to drop what they can fetch again, and
  // the cache is exactly that.
  platform::log(kLogLowMemory, {static_cast<unsigned>(level)});
  platform::logExceptions("the memory warning", [] { platform::Application::shared().deliverMemoryWarning(); });
}

}  // namespace app
