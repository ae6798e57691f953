// The support chat: loading the device's tickets, sending replies and images, picking and
// confirming an image, and showing the pictures attached to messages.

#include <QFile>
#include <QFileInfo>

#include "app/core/errors/failure.h"
#include "app/core/files/open_regular.h"
#include "app/features/windows/windows_services/chat_page.h"
#include "app/features/windows/windows_services/chat_rules.h"
#include "app/features/windows/windows_services/desktop_services.h"
#include "app/features/windows/windows_services/news_rules.h"
#include "app/features/windows/windows_services/services_texts.h"
#include "app/features/windows/windows_tunnel/service/image_type.h"
#include "app/features/windows/windows_tunnel/tunnel.h"

namespace vamu::services {

namespace {

// Clears the load mark however the load ends.
struct LoadEnds {
    ChatState& chat;
    ~LoadEnds() { chat.endLoad(); }
};

bool onChatPage(const tunnel::TunnelFields& t) {
    return t.mounted && t.page == SupportChatPage;
}

tunnel::CallOptions withBody(Json body) {
    tunnel::CallOptions options;
    options.body = std::move(body);
    return options;
}

}  // namespace

void DesktopServices::rebuildChat() {
    // The rows go to the model each time; the two signals fire only on a difference. composer_ is
    // the text the field last had, so a composer cleared by select or sent is announced here.
    ChatPage page = chatPage(chat_, tunnel_.fields().taskRunning, tunnel_.burmese());
    chatMessages_.setRows(page.messages);
    if (page.page != chatPage_) {
        chatPage_ = std::move(page.page);
        emit chatChanged();
    }
    if (chat_.composer() != composer_) {
        composer_ = chat_.composer();
        emit composerChanged();
    }
}

void DesktopServices::selectChat(std::optional<std::string> chatId) {
    chat_.select(std::move(chatId));
}

void DesktopServices::openChat() {
    // runTask refuses this while another task runs and shows a toast if the load throws.
    async::spawn(runTask([this] { return chat(); }));
}

async::Task<void> DesktopServices::chat() {
    tunnel::Tunnel& t = tunnel_;
    ChatState& c = chat_;
    if (c.chatBusy() || t.fields().page != SupportChatPage || t.fields().hwid.empty()) {
        co_return;
    }
    // chatBusy was false just above and nothing suspends in between, so startLoad cannot return
    // none and may be dereferenced. The copy is needed because the selection can change during the
    // call.
    const std::optional<std::string> startedFor = *c.startLoad();
    // Declared right after startLoad so that the early return, a throwing call and a malformed
    // answer all release the busy mark.
    LoadEnds ends{c};
    const Json answer =
        co_await t.desktopApi().call("/api/support-tickets/mine", withBody(t.identity()));
    if (!onChatPage(t.fields()) || c.chatId() != startedFor) {
        co_return;  // the user has moved on; this answer is for another page
    }
    // Parsed before redraw, so a malformed list throws with the old conversation still in place.
    const Json tickets = ticketRows(answer);
    t.redraw([&] {
        c.takeLoad(startedFor, directChat(tickets, startedFor), otherTickets(tickets));
        // news skips its unread count on this page, so the number is zeroed here.
        unreadChats_ = 0;
    });
}

async::Task<void> DesktopServices::chatTick() {
    // Leaves a running task alone. Calling chat without runTask keeps the tick from setting the
    // task flag or showing a toast.
    if (tunnel_.fields().page != SupportChatPage || tunnel_.fields().taskRunning) {
        co_return;
    }
    try {
        co_await chat();
    } catch (const std::exception&) {
        // The next tick tries again; the conversation on screen stays.
    }
}

async::Task<void> DesktopServices::sendChat(bool photo) {
    tunnel::Tunnel& t = tunnel_;
    ChatState& c = chat_;
    // Taken before any wait, so later typing changes neither what is sent nor what sent compares
    // against.
    const QString message = c.composer().trimmed();
    if (!photo && !replyLengthAllowed(message)) {
        t.toast(text(Text::EnterCharacters, t.burmese()));
        co_return;
    }
    // A chosen conversation whose ticket is absent must stop here: below, a missing ticket means
    // that a direct conversation is to be opened.
    if (!c.chatLoaded() || (c.chatId() && !c.ticket())) {
        co_return;
    }
    std::optional<QByteArray> image;
    if (photo) {
        // Picking comes before any request, so cancelling or choosing an unsuitable file leaves no
        // new conversation behind.
        image = co_await pick(text(Text::SendImageTitle, t.burmese()));
        if (!image || !t.fields().mounted) {
            co_return;
        }
    }
    // A new ticket carries its first message in the creating request, so a text needs no
    // client-reply afterwards. A picture takes two requests: ImageMessage opens the ticket, then
    // the upload follows.
    if (!c.ticket() || recordId(*c.ticket()).empty()) {
        const QString first = photo ? text(Text::ImageMessage, t.burmese()) : message;
        const Json answer = co_await t.desktopApi().call(
            "/api/support-tickets", withBody(newTicketBody(t.identity(), first)));
        const Json* ticket = member(answer, "ticket");
        if (!ticket || !ticket->is_object()) {
            throw FormatError("ticket is not an object");
        }
        // Stored at once, because the upload below reads the ticket from c, and a retry after a
        // failed upload can then use this ticket instead of opening a second one.
        t.redraw([&] { c.created(*ticket); });
    } else if (!photo) {
        Json body = t.identity();
        body["message"] = message.toStdString();
        co_await t.desktopApi().call(ticketPath(*c.ticket(), "client-reply"),
                                     withBody(std::move(body)));
    }
    if (photo) {
        const std::string path = c.ticket() ? ticketPath(*c.ticket(), "client-attachment") : "";
        if (path.empty()) {
            throw FormatError("the new ticket has no id");
        }
        tunnel::CallOptions options = withBody(t.identity());
        options.image = std::move(image);
        co_await t.desktopApi().call(path, std::move(options));
    } else {
        // Reached only when the request did not throw, so a failed send keeps its text in the
        // composer.
        t.redraw([&] { c.sent(message); });
    }
    // Fetches the conversation again, as the answers to client-reply and the upload are not read.
    co_await chat();
}

async::Task<std::optional<QByteArray>> DesktopServices::pick(QString title) {
    tunnel::Tunnel& t = tunnel_;
    channel::MethodChannel* host = t.host();
    if (!host) {
        throw StateError("no host to pick an image");
    }
    const channel::Value chosen = co_await host->invoke("pickImage");
    if (chosen.isNull() || !t.fields().mounted) {
        co_return std::nullopt;
    }
    const std::string* path = chosen.asText();
    if (!path) {
        throw FormatError("pickImage answered neither a path nor null");
    }
    // A regular file only, opened without waiting, and never more read than the limit allows:
    // a pipe or a device under the chosen name cannot hold the window up.
    const QString file = QString::fromStdString(*path);
    QFile input;
    if (!files::openRegular(input, file, QIODevice::ReadOnly, false)) {
        throw IoError("the chosen image is gone");
    }
    QByteArray bytes;
    if (input.size() <= tunnel::kMaxImageBytes) {
        // One byte past the limit is asked for: a file that grew after the size test then yields
        // kMaxImageBytes + 1 bytes and is turned down below.
        bytes = input.read(tunnel::kMaxImageBytes + 1);
        if (input.error() != QFileDevice::NoError) {
            throw IoError("cannot read the chosen image");
        }
    }
    if (input.size() > tunnel::kMaxImageBytes || bytes.size() > tunnel::kMaxImageBytes) {
        t.toast(text(Text::MaximumSize, t.burmese()));
        co_return std::nullopt;
    }
    // Judged by the bytes read, so the file's extension plays no part.
    if (!tunnel::imageType(bytes)) {
        t.toast(text(Text::ImageKinds, t.burmese()));
        co_return std::nullopt;
    }
    if (!t.confirm) {
        co_return std::nullopt;
    }
    const bool confirmed = co_await t.confirm(std::move(title), QFileInfo(file).fileName(), bytes);
    co_return confirmed ? std::optional(bytes) : std::nullopt;
}

async::Task<void> DesktopServices::viewImage(std::string attachmentId) {
    tunnel::Tunnel& t = tunnel_;
    // An absent ticket, a ticket without an id and an empty attachment id all end as an empty
    // path, hence one error.
    const std::string path =
        chat_.ticket() ? attachmentPath(*chat_.ticket(), attachmentId) : std::string();
    if (path.empty()) {
        throw StateError("no such attachment");
    }
    const QByteArray picture = co_await t.desktopApi().picture(path, t.identity());
    if (!t.fields().mounted) {
        co_return;
    }
    viewer_ = {{"open", true}, {"image", tunnel::imageDataUrl(picture)}};
    emit viewerChanged();
}

// The screen's own typing: the controller keeps it, and the field already shows it.
void DesktopServices::setComposer(const QString& text) {
    // Both copies change together, so rebuildChat sees no difference and does not announce the
    // text back to the field in the middle of typing.
    chat_.setComposer(text);
    composer_ = text;
}

void DesktopServices::sendClicked() {
    async::spawn(runTask([this] { return sendChat(); }));
}

void DesktopServices::addImageClicked() {
    async::spawn(runTask([this] { return sendChat(true); }));
}

void DesktopServices::viewImageClicked(const QString& attachmentId) {
    // The id is copied because the request goes on after this call returns.
    async::spawn(runTask([this, id = attachmentId.toStdString()] { return viewImage(id); }));
}

void DesktopServices::closeViewer() {
    if (viewer_.value("open").toBool()) {
        // Replacing the whole map also lets go of the image data.
        viewer_ = {{"open", false}};
        emit viewerChanged();
    }
}

}  // namespace vamu::services
