/*
 * Turns the service's answers into the decisions and the page model of the news. Lookups go
 * through `member`, which folds an absent key, a null and a parent that is no object into one
 * "none", so callers check just the type they need. Values of the wrong type fall back to empty,
 * false or a default; `rows` is the exception and throws when its list is something else.
 */
#include "app/features/windows/windows_services/news_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVariantList>

#include "app/core/errors/failure.h"
#include "app/features/windows/windows_services/services_texts.h"

namespace vamu::services {

namespace {

// The running build, as the configuration's build numbers count.
constexpr std::int64_t kRunningBuild = 9;

// The value's type does not matter: a receipt with "readAt": false still counts as set.
bool receiptSet(const Json& message, const char* key) {
    const Json* receipt = member(message, "receipt");
    return receipt && member(*receipt, key) != nullptr;
}

// Case-sensitive, so the caller lowers the text first.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text.contains(QString::fromUtf8(word))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The result points into `object` and dangles once that object changes or goes away.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString textMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                       : QString();
}

Json rows(const Json& answer, const char* key) {
    const Json* list = member(answer, key);
    Json out = Json::array();
    if (!list) {
        return out;
    }
    if (!list->is_array()) {
        throw FormatError(std::string(key) + " is not a list");
    }
    for (const Json& entry : *list) {
        if (entry.is_object()) {
            out.push_back(entry);
        }
    }
    return out;
}

bool visibleOnWindows(const Json& message) {
    if (receiptSet(message, "dismissedAt")) {
        return false;
    }
    const QString platform = textMember(message, "platform").toUpper();
    if (platform == QLatin1String("ANDROID")) {
        return false;
    }
    if (platform == QLatin1String("WINDOWS") || platform == QLatin1String("ALL")) {
        return true;
    }
    // Reached for a missing or unknown platform: now the words decide. The spaces keep the end of
    // one field from forming a word with the start of the next.
    const QString text =
        (textMember(message, "title") + QLatin1Char(' ') + textMember(message, "body") +
         QLatin1Char(' ') + textMember(message, "actionUrl"))
            .toLower();
    // Comes before the .apk and version checks, so a notice that names both Windows and Android
    // stays visible.
    if (text.contains(QLatin1String("windows"))) {
        return true;
    }
    // "Version 1.0.57 is out" is hidden below; "Server 1.0.57 is back" has no update word and
    // stays, unless its kind is UPDATE.
    const bool updateNotice = textMember(message, "kind") == QLatin1String("UPDATE") ||
                              containsAny(text, {"update", "version", "အပ်ဒိတ်", "ဗားရှင်း", "အဆင့်မြှင့်"});
    if (text.contains(QLatin1String(".apk"))) {
        return false;
    }
    // The mobile app's versions are 1.0.N; a notice about one of them is not for Windows.
    static const QRegularExpression mobileVersion(QStringLiteral("\\b1\\.0\\.\\d+\\b"));
    if (updateNotice &&
        (text.contains(QLatin1String("android")) || mobileVersion.match(text).hasMatch())) {
        return false;
    }
    return true;
}

bool unread(const Json& message) {
    return !receiptSet(message, "readAt");
}

bool windowsUpdate(const Json& config) {
    const Json* latest = member(config, "windowsLatestBuild");
    if (!latest) {
        return false;
    }
    // Parsed non-negative numbers are held unsigned; read as signed, one beyond the int64 range
    // would turn negative and look older.
    if (latest->is_number_unsigned()) {
        return latest->get<std::uint64_t>() > static_cast<std::uint64_t>(kRunningBuild);
    }
    return latest->is_number_integer() && latest->get<std::int64_t>() > kRunningBuild;
}

// Counts what it is given, so hidden messages must be filtered out before. Two unread messages and
// build 10 make 3.
int alerts(const Json& messages, const Json& config) {
    int count = windowsUpdate(config) ? 1 : 0;
    for (const Json& message : messages) {
        count += unread(message) ? 1 : 0;
    }
    return count;
}

QString announcement(const Json& config) {
    const Json* value = member(config, "announcement");
    if (!value) {
        return {};
    }
    const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
    return QString::fromStdString(text).trimmed();
}

bool announces(const QString& announcement, const std::string& notice, bool taskRunning,
               bool startedHidden) {
    // The comparison is exact, so `notice` has to hold the trimmed text; a reworded announcement
    // differs and opens again.
    return !announcement.isEmpty() && announcement.toStdString() != notice && !taskRunning &&
           !startedHidden;
}

std::string recordId(const Json& record) {
    const Json* id = member(record, "id");
    if (!id) {
        return {};
    }
    if (id->is_string()) {
        return id->get<std::string>();
    }
    return id->is_number_integer() ? id->dump() : std::string();
}

QVariantMap inboxPage(const Json& messages, const Json& config, bool burmese) {
    const bool update = windowsUpdate(config);
    QVariantList cards;
    for (const Json& message : messages) {
        // textMember gives "" for a missing title and an empty one alike; here an empty text stays
        // empty and a missing one gets the default.
        const Json* title = member(message, "title");
        const bool isUnread = unread(message);
        // A message without an id still shows as unread, but its card offers no marking: there is
        // nothing to address the receipt by.
        const std::string id = recordId(message);
        cards.append(
            QVariantMap{{"id", QString::fromStdString(id)},
                        {"title", title && title->is_string() ? textMember(message, "title")
                                                              : text(Text::DefaultTitle, burmese)},
                        {"body", textMember(message, "body")},
                        {"unread", isUnread},
                        {"canMarkRead", isUnread && !id.empty()}});
    }
    return {{"updateRow", update}, {"empty", cards.isEmpty() && !update}, {"cards", cards}};
}

std::string pathSegment(const std::string& id) {
    // "." is named for encoding because it would otherwise be left alone: "../a" becomes
    // "%2E%2E%2Fa".
    return QUrl::toPercentEncoding(QString::fromStdString(id), QByteArray(), ".").toStdString();
}

}  // namespace vamu::services
