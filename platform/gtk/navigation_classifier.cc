#include "platform/gtk/navigation_classifier.h"

#include <algorithm>
#include <cctype>

namespace platform::gtk {

void NavigationClassifier::expectPageNavigation(const std::string& url) {
  expected_.push_back(canonical(url));
  if (expected_.size() > kMaxPending) expected_.pop_front();
}

bool NavigationClassifier::takeExpectedPageNavigation(const std::string& url) {
  const auto it = std::find(expected_.begin(), expected_.end(), canonical(url));
  if (it == expected_.end()) return false;
  expected_.erase(it);
  return true;
}

void NavigationClassifier::addPending(PendingNavigation navigation) {
  // Kept as WebKit wrote it: the client is asked about that URL later, and the host of a URL of another
  // scheme than http's keeps its letter case (the script-result bridge's callback ids do). Only the
  // pairing compares the canonical form.
  pending_.push_back(std::move(navigation));
  if (pending_.size() > kMaxPending) pending_.pop_front();
}

std::optional<PendingNavigation> NavigationClassifier::takePending(const std::string& url, bool redirect) {
  const std::string key = canonical(url);
  const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const PendingNavigation& p) {
    return p.redirect == redirect && canonical(p.url) == key;
  });
  if (it == pending_.end()) return std::nullopt;
  PendingNavigation found = std::move(*it);
  pending_.erase(it);
  return found;
}

std::deque<PendingNavigation> NavigationClassifier::takePendingRedirects() {
  std::deque<PendingNavigation> redirects;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->redirect) {
      redirects.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return redirects;
}

void NavigationClassifier::dropPending() { pending_.clear(); }

std::string NavigationClassifier::canonical(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return url;
  const auto hostStart = schemeEnd + 3;
  auto hostEnd = url.find_first_of("/?#", hostStart);
  std::string result = url;
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  std::transform(result.begin(), result.begin() + static_cast<long>(schemeEnd), result.begin(), lower);
  const auto authorityEnd = hostEnd == std::string::npos ? result.size() : hostEnd;
  // Only the host part of the authority is case-insensitive; user information keeps its case.
  const auto at = result.rfind('@', authorityEnd);
  const auto hostFrom = (at != std::string::npos && at >= hostStart) ? at + 1 : hostStart;
  std::transform(result.begin() + static_cast<long>(hostFrom), result.begin() + static_cast<long>(authorityEnd),
                 result.begin() + static_cast<long>(hostFrom), lower);
  if (hostEnd == std::string::npos) return result + "/";
  if (result[hostEnd] == '/') return result;
  // Built rather than inserted in place: GCC 12 misreads the in-place insert as an overlapping copy.
  return result.substr(0, hostEnd) + "/" + result.substr(hostEnd);
}

}  // namespace platform::gtk
