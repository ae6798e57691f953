// update_bench [MiB...]: downloads an installer of each size (default 20 and 200 MiB) from a local
// HTTPS service in a child process, streamed to disk and verified, and prints the throughput of
// the download and of the verification and the client's peak resident memory after each, which
// must not grow with the file's size.

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/channel/messenger.h"
#include "app/core/channel/method_channel.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "app/features/windows/windows_update/beta_updates.h"
#include "app/features/windows/windows_update/file_digest.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

using namespace vamu;

namespace {

// The installer's bytes, made block by block so the client side never holds the whole file.
class InstallerBytes {
public:
    // Writes whole 8-byte words and carries the state on to the next call. Blocks whose sizes are
    // multiples of eight therefore join into the same bytes as one large fill; a shorter tail
    // would be left untouched.
    void fill(char* out, std::size_t size) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            x_ ^= x_ << 13;
            x_ ^= x_ >> 7;
            x_ ^= x_ << 17;
            std::memcpy(out + i, &x_, 8);
        }
    }

private:
    // The start value must not be zero, since shifts and xors would then give zeros forever. Being
    // fixed, it makes the served file and the one digested in the parent identical.
    std::uint64_t x_ = 88172645463325252ull;
};

// Holds the whole file in memory, which is acceptable only because serve() calls it in the child,
// whose memory is not measured.
std::string installer(std::size_t size) {
    std::string bytes(size, '\0');
    InstallerBytes().fill(bytes.data(), size);
    return bytes;
}

// The digest of the installer of `size` bytes, written to `path` one MiB at a time.
std::string digestOf(const QString& path, std::size_t size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    InstallerBytes bytes;
    std::vector<char> block(1 << 20);
    // Only whole blocks are written, so the size must be a multiple of 1 MiB: 20 MiB takes 20
    // passes, while 20.5 MiB would become 21.
    for (std::size_t done = 0; done < size; done += block.size()) {
        bytes.fill(block.data(), block.size());
        file.write(block.data(), static_cast<qint64>(block.size()));
    }
    file.close();
    std::string digest = update::sha256File(path).value_or("");
    file.remove();
    return digest;
}

// The served path must end in the name that WindowsRelease::filename() gives for the same version.
std::string fileName(const std::string& version) {
    return "Vamunet-Windows-x64-Beta-" + version + "-Setup.exe";
}

// The child: serves one installer per size, version "9.<MiB>", until it is terminated.
int serve(const std::string& folder, const std::vector<int>& sizes) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    // Blocked before the service is created, because threads started later inherit the mask.
    // Otherwise SIGTERM could end the process at once instead of waiting for sigwait below.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    testing::TestAuthority authority(folder);
    const auto cert = authority.issue("localhost");
    testing::StandInService service(
        testing::StandInService::Tls{cert.certificateFile, cert.keyFile, "localhost"});
    for (int mib : sizes) {
        // Widened before the shift, as 2048 << 20 no longer fits an int.
        testing::ScriptedAnswer a{200, installer(static_cast<std::size_t>(mib) << 20),
                                  "application/octet-stream"};
        a.streamed = true;
        a.announcedLength = a.body.size();
        service.answer("/downloads/" + fileName("9." + std::to_string(mib)), a);
    }
    // Printed only after every answer is registered, so the parent can start downloading as soon
    // as it reads the line. The flush is needed because output to a pipe is buffered.
    std::printf("%d %s\n", service.port(), authority.certificateFile().c_str());
    std::fflush(stdout);
    int received = 0;
    // Returning from here, rather than being killed, lets the service and the authority be
    // destroyed normally.
    sigwait(&stop, &received);
    return 0;
}

// Reads one value of this process from the kernel's status text: "VmHWM:   81234 kB" gives 81234.
// The colon belongs in the argument, and -1 means the field was not found.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<int>(std::strlen(field)))
                .trimmed()
                .split(' ')
                .first()
                .toLong();
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--serve" && std::atoi(argv[i]) > 0) {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (sizes.empty()) {
        sizes = {20, 200};
    }
    // The child's form is --serve, the folder, then the sizes. It returns before the parent's
    // application object is made.
    if (argc > 2 && std::string(argv[1]) == "--serve") {
        std::vector<int> served;
        for (int i = 3; i < argc; ++i) {
            served.push_back(std::atoi(argv[i]));
        }
        return serve(argv[2], served);
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList childArguments{QStringLiteral("--serve"), dir.path()};
    for (int mib : sizes) {
        childArguments << QString::number(mib);
    }
    QProcess child;
    // The same executable serves as the child, so the installers it holds in memory do not count
    // in the figures printed here.
    child.start(QCoreApplication::applicationFilePath(), childArguments);
    // The wait is long because the child generates every installer before it prints its line.
    if (!child.waitForReadyRead(120000)) {
        std::fprintf(stderr, "update_bench: the service did not start\n");
        return 1;
    }
    // The line is the port, a space and the certificate's path, so the folder's path must hold no
    // space.
    const QList<QByteArray> ready = child.readLine().trimmed().split(' ');

    channel::LocalMessengerPair pair;
    channel::MethodChannel host(pair.app(), "com.vamunet/windows_preview");
    tunnel::TunnelSetup setup;
    // Only a pointer is stored, so host has to be declared before the controller, to be destroyed
    // after it.
    setup.host = &host;
    setup.headless = true;
    setup.folder = dir.path() + QStringLiteral("/data");
    setup.service.host = "localhost";
    setup.service.port = ready.value(0).toInt();
    setup.service.extraCaFile = ready.value(1).toStdString();
    tunnel::Tunnel controller(setup);
    update::UpdateSetup updateSetup;
    updateSetup.folder = dir.path() + QStringLiteral("/updates");
    update::BetaUpdates updates(controller, updateSetup);

    std::printf("%8s %12s %12s %14s %14s\n", "MiB", "down MiB/s", "verify MiB/s", "peak rss kB",
                "rss after kB");
    int status = 0;
    for (int mib : sizes) {
        const std::size_t size = static_cast<std::size_t>(mib) << 20;
        // The version leads to the file the child serves for this size. The digest is worked out
        // here, before the timer starts, so it adds nothing to the download time.
        const update::WindowsRelease release{"9." + std::to_string(mib),
                                             digestOf(dir.filePath(QStringLiteral("digest")), size),
                                             static_cast<std::int64_t>(size)};

        bool done = false;
        QElapsedTimer timer;
        timer.start();
        // The coroutine reaches its captures through this lambda object, so the lambda has a name
        // and lives until the loop below has seen done.
        auto download = [&]() -> async::Task<void> {
            co_await updates.downloadWindowsUpdate(release);
            done = true;
        };
        async::spawn(download());
        while (!done) {
            // The download advances only while events are processed. The 50 ms limit makes the
            // loop look at done again even when no event arrives.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // A missing file is how a failed download shows. The break still reaches the code that
        // stops the child.
        if (!updates.installerFile) {
            std::fprintf(stderr, "update_bench: the %d MiB download failed\n", mib);
            status = 1;
            break;
        }
        timer.restart();
        const bool verified = release.verifies(*updates.installerFile);
        const double verifySeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // 200 MiB in 0.5 s prints 400 MiB/s. VmHWM is the peak since the process started and does
        // not fall between sizes, so ascending sizes show best whether memory grows with the file.
        std::printf("%8d %12.0f %12.0f %14ld %14ld%s\n", mib, mib / seconds, mib / verifySeconds,
                    statusKb("VmHWM:"), statusKb("VmRSS:"), verified ? "" : "  (did not verify)");
        QFile::remove(*updates.installerFile);
        // Cleared so that a failure at the next size is not mistaken for this finished file.
        updates.installerFile.reset();
    }
    // Sends the SIGTERM that serve() waits for, then gives the child up to ten seconds to finish.
    child.terminate();
    child.waitForFinished(10000);
    return status;
}
