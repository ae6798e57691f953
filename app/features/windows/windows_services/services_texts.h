#pragma once
// Every text of the Notice dialog, the Inbox, the Support Chat and the service tasks in English and
// Burmese, in one table.

#include <QString>
#include <QVariantMap>

namespace vamu::services {

enum class Text {
    Notice,
    GotIt,
    WindowsUpdateAvailable,
    NoMessages,
    MarkRead,
    RequestNotConfirmed,
    DefaultTitle,
    DirectChat,
    HowCanWeHelp,
    LoadingConversation,
    MessageHint,
    ViewImage,
    EnterCharacters,
    ImageMessage,
    SendImageTitle,
    MaximumSize,
    ImageKinds,
    Send,
    AddImage,
    Count_
};

QString text(Text key, bool burmese);

// The whole table in one language, keyed by the names QML uses.
QVariantMap textMap(bool burmese);

}  // namespace vamu::services
