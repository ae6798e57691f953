#pragma once
// The local HTTPS stand-in service behind a screen test, trusted through the test program's
// shared authority, and the identity a controller has after its first catalogue load.

#include <functional>
#include <string>

#include "app/features/windows/windows_desktop/tests/screen_fixture.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"

namespace vamu::desktop::testing {

inline const std::string kHwid = "win-" + std::string(32, 'Q');

struct ScreenService {
    vamu::testing::StandInService service{vamu::testing::StandInService::Tls{
        vamu::testing::sharedAuthority().cert.certificateFile,
        vamu::testing::sharedAuthority().cert.keyFile, "localhost"}};

    // Points a screen's controller at this service.
    std::function<void(tunnel::TunnelSetup&)> configure() {
        return [this](tunnel::TunnelSetup& s) {
            s.service.port = service.port();
            s.service.extraCaFile = vamu::testing::sharedAuthority().ca->certificateFile();
        };
    }
    int count(const std::string& path) const {
        int n = 0;
        for (const auto& r : service.requests()) {
            n += r.path == path ? 1 : 0;
        }
        return n;
    }
};

inline void identify(Screen& screen) {
    tunnel::fieldsOf(screen.tunnel).hwid = kHwid;
    tunnel::fieldsOf(screen.tunnel).deviceBindingId = std::string(64, 'b');
}

}  // namespace vamu::desktop::testing
