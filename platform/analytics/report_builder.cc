/*
 * Builds one report body by opening a separate EventStore connection on the store file, reading a
 * bounded batch of the oldest rows up to lastId, and turning each row into a JSON object. The row
 * ids go into the batch in the same order as the events, so the caller can delete exactly those
 * once the server acknowledges. The more flag is filled directly by the store's query.
 */
#include "platform/analytics/report_builder.h"

#include <nlohmann/json.hpp>

#include "platform/analytics/event_store.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/value_text.h"

namespace analytics {
namespace {

// Keys of the report body.
constexpr const char* kBodyAppKey = "appkey";
constexpr const char* kBodyChannel = "channel";
constexpr const char* kBodyEvents = "events";
constexpr const char* kEventId = "id";
constexpr const char* kEventSession = "session";
constexpr const char* kEventKind = "kind";
constexpr const char* kEventName = "name";
constexpr const char* kEventValue = "value";
constexpr const char* kEventCreatedAt = "created_at";
constexpr const char* kEventChannel = "channel";

}  // namespace

ReportBatch buildReportBatch(const std::filesystem::path& storeFile, std::int64_t lastId, const std::string& appKey,
                             const std::string& channel) {
  ReportBatch batch;
  EventStore store(storeFile);
  // When the store cannot be opened, or holds nothing up to lastId, this is empty and the batch
  // returns with no ids and no body.
  const std::vector<StoredEvent> rows = store.oldestWithin(lastId, kMaxEventsPerReport, kMaxReportBytes, kMaxEventBytes, batch.more);
  if (rows.empty()) return batch;

  nlohmann::json events = nlohmann::json::array();
  batch.ids.reserve(rows.size());
  for (const StoredEvent& row : rows) {
    // A damaged store must not hand the report a value too deep to copy or write out.
    platform::JSONReadResult read = platform::readJSON(row.valueJson);
    // A value that does not read as JSON becomes JSON null, so one bad row still leaves its event
    // in the report and its id in the batch.
    nlohmann::json value = read.ok() ? std::move(read.value) : nlohmann::json();
    events.push_back({{kEventId, row.id},
                      {kEventSession, row.session},
                      {kEventKind, row.kind},
                      {kEventName, row.name},
                      {kEventValue, std::move(value)},
                      {kEventCreatedAt, row.createdAt},
                      {kEventChannel, row.channel}});
    batch.ids.push_back(row.id);
  }
  // Each event keeps its own channel field beside the body's channel, so events recorded under an
  // older channel keep that value.
  batch.body = platform::jsonText({{kBodyAppKey, appKey}, {kBodyChannel, channel}, {kBodyEvents, std::move(events)}});
  return batch;
}

}  // namespace analytics
