#pragma once
// BetaUpdates: the update operations of the tunnel controller. It checks the beta channel's
// manifest, downloads and verifies the installer into the update folder and, on the user's
// word, takes the tunnel down, has the host start the installer and ends the program. It keeps
// the update fields the screens read; every change goes through the controller's redraw.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/features/windows/windows_update/update_bytes.h"
#include "app/features/windows/windows_update/windows_release.h"

namespace vamu::tunnel {
class Tunnel;
}

namespace vamu::update {

struct UpdateSetup {
    QString folder;  // empty: updateDir()
    UpdateLimits limits;
    // The manifest's Ed25519 public key in hex; empty: manifests are not signed.
    std::string manifestKey;
};

// The deployment's settings: the platform's update folder and the build's manifest key.
UpdateSetup deployedUpdates();

class BetaUpdates {
public:
    // Hooks itself into the controller's start-up and daily housekeeping check.
    explicit BetaUpdates(tunnel::Tunnel& tunnel, UpdateSetup setup = deployedUpdates());
    ~BetaUpdates();
    BetaUpdates(const BetaUpdates&) = delete;
    BetaUpdates& operator=(const BetaUpdates&) = delete;

    async::Task<void> checkWindowsUpdate(bool manual = false);
    async::Task<void> downloadWindowsUpdate(WindowsRelease release);
    async::Task<void> upgradeWindows(WindowsRelease release);
    QString updateDir() const { return setup_.folder; }

    // The newer release of the last successful check.
    std::optional<WindowsRelease> release;
    // The verified installer of `release` on disk.
    std::optional<QString> installerFile;
    bool updateBusy = false;
    std::optional<QString> updateMessage;
    // While a download runs: the bytes written so far of release->bytes.
    std::optional<std::int64_t> downloaded;

private:
    async::Task<QByteArray> fetch(const std::string& name, std::int64_t limit);
    async::Task<std::optional<WindowsRelease>> readManifest();
    async::Task<void> streamInto(const WindowsRelease& release, const QString& partial);
    async::Task<bool> takeTunnelDown();
    bool burmese() const;
    QString installerPath(const WindowsRelease& release) const;

    tunnel::Tunnel& tunnel_;
    UpdateSetup setup_;
    // False once this part is gone. A download or a confirmation that ends later finds it so and
    // touches nothing more.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vamu::update
