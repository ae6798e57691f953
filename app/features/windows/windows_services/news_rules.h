#pragma once
// The rules of the service's news: reading lists out of answers, which feed messages concern a
// Windows client, what is unread, what the app configuration announces, and what the Inbox page
// shows. All pure, all on the answers as the service sent them.

#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <string>

namespace vamu::services {

using Json = nlohmann::ordered_json;

// The member `key` of an object when it is there and not null; else none.
const Json* member(const Json& object, const char* key);

// The member `key` when it is a text; else empty.
QString textMember(const Json& object, const char* key);

// The list under `key` of an answer object as a list of objects: absent (or null) is empty,
// entries that are not objects are dropped, anything else but a list is a FormatError.
Json rows(const Json& answer, const char* key);

// Whether a feed message concerns this client: not dismissed, not for Android, and no
// installer or version notice of the mobile app.
bool visibleOnWindows(const Json& message);

// No receipt, or a receipt without `readAt`.
bool unread(const Json& message);

// The configuration announces a newer Windows build than the running one (9).
bool windowsUpdate(const Json& config);

// The Inbox badge: unread messages, plus one for a newer Windows build.
int alerts(const Json& messages, const Json& config);

// The text form of the configuration's announcement, trimmed; empty when there is none.
QString announcement(const Json& config);

// Whether `news` opens the Notice dialog for this announcement.
bool announces(const QString& announcement, const std::string& notice, bool taskRunning,
               bool startedHidden);

// A record's id (a feed message, a ticket, an attachment) as a path takes it: a text, or a
// whole number written out; empty when it has none.
std::string recordId(const Json& record);

// An id as one segment of a request path: whatever the service sent, it cannot name another
// path (no "/", "?", "#" or dot segment gets through unencoded).
std::string pathSegment(const std::string& id);

// The Inbox page for the current state: the update row, the "No messages" line and one card per
// message (id, title, body, unread).
QVariantMap inboxPage(const Json& messages, const Json& config, bool burmese);

}  // namespace vamu::services
