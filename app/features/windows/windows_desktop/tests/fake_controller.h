/*
 * Implements the controller interface without doing any of its work, so pages can be driven and
 * watched in isolation. A setter stores its value in the state, adds an entry to the call log and
 * emits changed, which lets pages redraw as they would for a real change. The asynchronous actions
 * are logged and finish without waiting for anything.
 */
#pragma once
// A controller for screen tests: a state the test sets, and a record of every action called.

#include <QStringList>

#include "app/features/windows/windows_desktop/desktop_state.h"

namespace vamu::desktop::testing {

class FakeController : public DesktopController {
public:
    DesktopState s;
    QStringList calls;
    bool startupAnswer = true;

    // Replaces the whole state with a single signal and leaves the log alone, so preparing a test
    // does not count as an action.
    void set(const DesktopState& state) {
        s = state;
        emit changed();
    }

    DesktopState state() const override { return s; }
    bool mounted() const override { return true; }
    void setPage(int page) override {
        s.page = page;
        note("page " + QString::number(page));
    }
    void selectChat(const std::optional<QString>& id) override {
        s.chatId = id;
        note("selectChat");
    }
    void setBurmese(bool on) override {
        s.burmese = on;
        note("burmese");
    }
    void setKillSwitch(bool on) override {
        s.killSwitch = on;
        note("killSwitch");
    }
    void setAutoConnect(bool on) override {
        s.autoConnect = on;
        note("autoConnect");
    }
    void setStartWithWindows(bool on) override {
        s.startWithWindows = on;
        note("startWithWindows");
    }
    void setStartHidden(bool on) override {
        s.startHidden = on;
        note("startHidden");
    }
    void setServerId(const QString& id) override {
        s.serverId = id;
        note("server " + id);
    }
    // Written to the log directly and not through note, so no changed signal follows.
    void save() override { calls << "save"; }
    void show(const QString& status) override {
        s.status = status;
        note("show " + status);
    }
    async::Task<void> begin() override {
        note("begin");
        co_return;
    }
    void cancel() override { note("cancel"); }
    void cancelRetry() override { calls << "cancelRetry"; }
    async::Task<void> stop() override {
        note("stop");
        co_return;
    }
    async::Task<void> refreshCatalog() override {
        note("refreshCatalog");
        co_return;
    }
    async::Task<void> load() override {
        note("load");
        co_return;
    }
    async::Task<void> measure() override {
        note("measure");
        co_return;
    }
    async::Task<bool> startup(bool on) override {
        // Logged as "startup 1" or "startup 0". The state is not touched; the caller has to act on
        // the prepared answer.
        calls << QStringLiteral("startup %1").arg(on);
        co_return startupAnswer;
    }
    void loadChat() override { calls << "loadChat"; }
    void news() override { calls << "news"; }

private:
    // The entry is added before the signal, so a slot that reads the log already finds it.
    void note(const QString& call) {
        calls << call;
        emit changed();
    }
};

}  // namespace vamu::desktop::testing
