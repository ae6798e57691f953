// The host's real start-up with one observer: when the first frame is on screen it prints the
// monotonic time and the peak resident memory, then ends the run.

#include <QCoreApplication>
#include <QQuickWindow>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>

#include "host/host_main.h"

int main(int argc, char** argv) {
    vamu::host::HostHooks hooks;
    hooks.firstFrame = [](QQuickWindow&) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("first-frame-ns %lld\npeak-rss-kb %ld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    usage.ru_maxrss);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    return vamu::host::runHost(argc, argv, hooks);
}
