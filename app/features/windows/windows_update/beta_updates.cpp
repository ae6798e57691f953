/*
 * Finds, downloads and starts a newer installer. A check fetches the manifest, parses it into a
 * release and looks for a downloaded file that verifies; a download streams into a side file,
 * verifies it and renames it into place; an upgrade asks the user, takes the tunnel down and
 * passes the version to the host. The three share `updateBusy`, so a call made while it is set
 * returns at once, and they meet in `installerFile`, which the first two set and the third needs.
 * A coroutine may outlive the object, so a copy of `alive_` taken before a wait tells whether
 * members may still be touched after it.
 */
#include "app/features/windows/windows_update/beta_updates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "app/core/deployment.h"
#include "app/core/errors/failure.h"
#include "app/core/files/files.h"
#include "app/core/json/json_reader.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/manifest_signature.h"
#include "app/features/windows/windows_update/update_folder.h"
#include "app/features/windows/windows_update/update_texts.h"

namespace vamu::update {

using Json = nlohmann::ordered_json;

namespace {

// Rethrows to get the type back from the exception_ptr, so the pointer must not be null; something
// not derived from std::exception is logged as "Error".
std::string failureName(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string(failureKind(e));
    } catch (...) {
        return "Error";
    }
}

}  // namespace

UpdateSetup deployedUpdates() {
    UpdateSetup setup;
    setup.folder = update::updateDir();
    setup.manifestKey = std::string(deployment::updateManifestKey);
    return setup;
}

BetaUpdates::BetaUpdates(tunnel::Tunnel& tunnel, UpdateSetup setup)
    : tunnel_(tunnel), setup_(std::move(setup)) {
    tunnel_.onUpdateCheck = [this] { async::spawn(checkWindowsUpdate()); };
}

BetaUpdates::~BetaUpdates() {
    *alive_ = false;
    // The hook captures `this`, so it has to be emptied before the object goes; the tunnel must
    // therefore outlive this object.
    tunnel_.onUpdateCheck = {};
}

bool BetaUpdates::burmese() const {
    return tunnel_.burmese();
}

QString BetaUpdates::installerPath(const WindowsRelease& r) const {
    return QDir(setup_.folder).filePath(r.qFilename());
}

async::Task<QByteArray> BetaUpdates::fetch(const std::string& name, std::int64_t limit) {
    UpdateBytes stream(tunnel_.service(), name, limit, setup_.limits, tunnel_.clock());
    // Awaited here rather than passed back as a task, because `stream` lives in this coroutine's
    // frame and readAll works on it by reference until the last byte.
    co_return co_await readAll(stream);
}

// An empty result also stands for an owner destroyed during the first fetch, so the caller must
// test its own `alive` before it reads anything into it.
async::Task<std::optional<WindowsRelease>> BetaUpdates::readManifest() {
    const std::shared_ptr<bool> alive = alive_;
    const QByteArray manifest = co_await fetch(kManifestName, kManifestLimit);
    if (!*alive) {
        co_return std::nullopt;
    }
    // With a key set, the signature is checked over the manifest's raw bytes before they are
    // parsed; a mismatch throws, and checkWindowsUpdate handles it like any other failed check.
    if (!setup_.manifestKey.empty()) {
        const QByteArray signature = co_await fetch(kSignatureName, kSignatureBytes);
        if (!manifestSigned(manifest, signature, setup_.manifestKey)) {
            throw FormatError("manifest signature does not verify");
        }
    }
    // Strict UTF-8 and JSON, nested no deeper than any service answer.
    co_return WindowsRelease::parse(json::readJson(manifest));
}

// `manual` changes only what the user is told: an automatic check that fails is logged without a
// message, and one that finds nothing does not report being up to date.
async::Task<void> BetaUpdates::checkWindowsUpdate(bool manual) {
    if (updateBusy) {
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    tunnel_.redraw([&] {
        updateBusy = true;
        if (manual) {
            updateMessage.reset();
        }
    });
    std::exception_ptr failure;
    try {
        const std::optional<WindowsRelease> found = co_await readManifest();
        if (!*alive) {
            co_return;
        }
        std::optional<QString> candidate;
        if (found) {
            const QString path = installerPath(*found);
            // A file left by an earlier run is offered without a new download, but only if it
            // matches this release. Otherwise `candidate` stays empty and clears an older
            // `installerFile` below.
            if (QFileInfo::exists(path) && found->verifies(path)) {
                candidate = path;
            }
        }
        tunnel_.redraw([&] {
            installerFile = candidate;
            updateMessage.reset();
            release = found;
            if (manual && !found) {
                updateMessage = updateText(UpdateText::UpToDate, burmese());
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (failure) {
        tunnel_.logEvent(QStringLiteral("Update check failed: ") +
                         QString::fromStdString(failureName(failure)));
        if (manual) {
            tunnel_.redraw(
                [&] { updateMessage = updateText(UpdateText::CheckUnavailable, burmese()); });
        }
    }
    tunnel_.redraw([&] { updateBusy = false; });
}

// `r` is a reference into the caller's frame, which stays alive while it awaits this task. On an
// exception `out` is destroyed and closed first, so the caller can then remove the partial file.
async::Task<void> BetaUpdates::streamInto(const WindowsRelease& r, const QString& partial) {
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw IoError("cannot write " + partial.toStdString());
    }
    UpdateBytes stream(tunnel_.service(), r.filename(), r.bytes, setup_.limits, tunnel_.clock());
    const std::shared_ptr<bool> alive = alive_;
    std::int64_t shown = 0;
    while (const std::optional<QByteArray> chunk = co_await stream.next()) {
        if (!*alive) {
            throw StateError("the update part is gone");
        }
        if (out.write(*chunk) != chunk->size()) {
            throw IoError("cannot write " + partial.toStdString());
        }
        // The bar moves in steps of a hundredth, so a large file costs a hundred redraws.
        const std::int64_t total = stream.received();
        // With 50,000,000 bytes, a redraw waits until 500,000 more have arrived than were last
        // shown. The second test lets a smaller final step still reach the full size.
        if ((total - shown) * 100 >= r.bytes || total == r.bytes) {
            shown = total;
            tunnel_.redraw([&] { downloaded = total; });
        }
    }
    // Buffered bytes can still fail to reach the file here, and the caller verifies it by path, so
    // flush and close must come before that.
    if (!out.flush()) {
        throw IoError("cannot write " + partial.toStdString());
    }
    out.close();
}

// The release is taken by value so that the coroutine's frame owns it across every wait, whatever
// happens to the `release` member.
async::Task<void> BetaUpdates::downloadWindowsUpdate(WindowsRelease r) {
    if (updateBusy) {
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    tunnel_.redraw([&] {
        updateBusy = true;
        downloaded = 0;
        updateMessage = updateText(UpdateText::Downloading, burmese());
    });
    const QString target = installerPath(r);
    // An unfinished download keeps its own name, so a check, which looks only at the target name,
    // does not pick it up.
    const QString partial = target + QStringLiteral(".part");
    bool created = false;
    std::exception_ptr failure;
    try {
        if (setup_.folder.isEmpty()) {
            throw StateError("no update folder");
        }
        files::ensureFolder(setup_.folder);
        // Set before the file is opened, so each failure from here on removes the partial file;
        // removing one that was never made does no harm. It is cleared after the rename, when no
        // file of that name is left.
        created = true;
        co_await streamInto(r, partial);
        // streamInto tests `alive` only when a chunk arrives, so an owner lost during the final,
        // empty read is noticed here. The throw leads to the cleanup below.
        if (!*alive) {
            throw StateError("the update part is gone");
        }
        if (!r.verifies(partial)) {
            throw FormatError("installer does not verify");
        }
        // The host runs the installer as a program; only its owner may change it.
        QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
        // A file of the target name is an older download that no longer verifies (else the check
        // would have offered it); the rename replaces it in one step.
        std::error_code error;
        // The error_code overload does not throw for a failed rename, so it is reported as an
        // IoError like the write failures. The UTF-16 strings keep non-ASCII folder names intact.
        std::filesystem::rename(partial.toStdU16String(), target.toStdU16String(), error);
        if (error) {
            throw IoError("cannot rename the download", error.value());
        }
        created = false;
        tunnel_.redraw([&] {
            installerFile = target;
            updateMessage.reset();
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // With the owner gone only locals may be used: `partial` and `created` live in the frame, so
    // the file can still be removed, but nothing is logged or redrawn.
    if (!*alive) {
        if (created) {
            QFile::remove(partial);
        }
        co_return;
    }
    if (failure) {
        tunnel_.logEvent(QStringLiteral("Update download failed: ") +
                         QString::fromStdString(failureName(failure)));
        tunnel_.redraw([&] { updateMessage = updateText(UpdateText::DownloadFailed, burmese()); });
        if (created) {
            QFile::remove(partial);
        }
    }
    tunnel_.redraw([&] {
        updateBusy = false;
        downloaded.reset();
    });
}

// Disconnects whatever runs and says whether the tunnel is down for good.
async::Task<bool> BetaUpdates::takeTunnelDown() {
    const std::shared_ptr<bool> alive = alive_;
    // A reference, not a copy, so the final test reads the fields as they stand after the cancel.
    const tunnel::TunnelFields& t = tunnel_.fields();
    // A guard left up on its own is reason enough to cancel: with no attempt running, cancel goes
    // through stop, which releases the guard once `wantConnected` is false.
    if (t.wantConnected || t.engine || t.sessionId || t.guardUp) {
        co_await tunnel_.cancel();
        if (!*alive) {
            co_return false;
        }
    }
    // cancel can return while an attempt is still winding down, and the host can decline to
    // release the guard. In the first case `busy` and in the second `guardUp` is still true, so
    // the answer is false.
    co_return !t.busy && !t.wantConnected && !t.guardUp && !t.quitting && !t.engine;
}

async::Task<void> BetaUpdates::upgradeWindows(WindowsRelease r) {
    tunnel::Tunnel& t = tunnel_;
    if (!installerFile || updateBusy || t.fields().quitting) {
        co_return;
    }
    // Copied because the member may be reset below, while the failure message still needs the
    // path.
    const QString installer = *installerFile;
    const std::shared_ptr<bool> alive = alive_;
    t.redraw([&] {
        updateBusy = true;
        updateMessage.reset();
    });
    bool failed = false;
    try {
        const QString title =
            updateText(UpdateText::UpgradeTitle, burmese()) + QString::fromStdString(r.version);
        // Without a `confirm` callback the && stops early and the answer counts as no.
        const bool accepted =
            t.confirm &&
            co_await t.confirm(title, updateText(UpdateText::UpgradeQuestion, burmese()),
                               std::nullopt);
        if (!*alive) {
            co_return;
        }
        if (!accepted) {
            // The user said no: nothing more to do.
        } else if (!QFileInfo::exists(installer) || !r.verifies(installer)) {
            // The file may have vanished or changed while the question was open, so it is verified
            // again after the answer; one that fails is forgotten and has to be downloaded anew.
            t.redraw([&] {
                installerFile.reset();
                updateMessage = updateText(UpdateText::DownloadAgain, burmese());
            });
        } else if (t.fields().busy || t.fields().taskRunning || t.fields().quitting) {
            // A connection attempt or a service-page task still runs: the upgrade waits for it.
            t.redraw([&] { updateMessage = updateText(UpdateText::Busy, burmese()); });
        } else {
            t.setUpgrading(true);
            // Failure is assumed until the host answers true, so a tunnel that stays up, an absent
            // host and a refusal all end in the same message without branches of their own.
            failed = true;
            const bool down = co_await takeTunnelDown();
            if (!*alive) {
                co_return;
            }
            if (down && t.host()) {
                const channel::Value started =
                    co_await t.host()->invoke("upgrade", channel::Value(r.version));
                if (!*alive) {
                    co_return;
                }
                if (started.asBool() == true) {
                    failed = false;
                    t.quitForInstaller();
                    t.logEvent(QStringLiteral("Installer started for ") +
                               QString::fromStdString(r.version));
                    // The log is flushed before the host is told to exit, so that the line about
                    // the started installer is written first.
                    co_await t.logFlushed();
                    if (!*alive) {
                        co_return;
                    }
                    t.host()->notify("exit");
                }
            }
        }
    } catch (...) {
        // Also overrides an earlier success: an exception while the log is flushed ends in the
        // failure message too.
        failed = true;
    }
    if (!*alive) {
        co_return;
    }
    if (failed) {
        t.redraw([&] {
            updateMessage = updateText(UpdateText::UpgradeFailed, burmese()) + QLatin1Char('\n') +
                            QDir::toNativeSeparators(QFileInfo(installer).absoluteFilePath());
        });
    }
    // Reached after a refusal, a failure or a success alike, so neither flag stays set once the
    // coroutine ends with its owner alive.
    t.setUpgrading(false);
    t.redraw([&] { updateBusy = false; });
}

}  // namespace vamu::update
