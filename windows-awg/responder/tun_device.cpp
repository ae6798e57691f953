#include "windows-awg/responder/tun_device.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace awg {

TunDevice::TunDevice(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ)
        throw std::system_error(EINVAL, std::generic_category(), "tun name " + name);
    fd_ = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "/dev/net/tun");
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::memcpy(request.ifr_name, name.data(), name.size());
    if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "TUNSETIFF " + name);
    }
}

TunDevice::~TunDevice() {
    ::close(fd_);
}

std::size_t TunDevice::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        throw std::system_error(errno, std::generic_category(), "tun read");
    }
}

void TunDevice::write(std::span<const std::uint8_t> packet) {
    ssize_t n;
    do {
        n = ::write(fd_, packet.data(), packet.size());
    } while (n < 0 && errno == EINTR);
}

}  // namespace awg
