/*
 * Opens a Linux tun interface and moves packets across it. A read takes one frame from the
 * descriptor, and segmentFrame hands its packets to the caller's sink. Written packets pass
 * through the coalescer, which calls back into writeFrame, or go there directly when the offloads
 * were refused. With offloads a run may stay buffered until flush, so a burst of writes has to end
 * with one.
 */
#include "windows-awg/responder/tun_device.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vamu::awg {

TunDevice::TunDevice(const std::string& name)
    : coalescer_(
          [this](const FrameHeader& h, std::span<const std::uint8_t> p) { writeFrame(h, p); }) {
    // A name of IFNAMSIZ characters would leave no room for the terminating zero in ifr_name.
    if (name.empty() || name.size() >= IFNAMSIZ) {
        throw std::system_error(EINVAL, std::generic_category(), "tun name " + name);
    }
    fd_ = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "/dev/net/tun");
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
    std::memcpy(request.ifr_name, name.data(), name.size());
    if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
        // close may overwrite errno, and the destructor does not run when a constructor throws, so
        // both are dealt with here.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), "TUNSETIFF " + name);
    }
    // Without offloads every frame is one plain packet behind an empty header.
    const unsigned offloads = TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6;
    offloads_ = ::ioctl(fd_, TUNSETOFFLOAD, offloads) == 0;
}

TunDevice::~TunDevice() {
    ::close(fd_);
}

bool TunDevice::read(const PacketSink& sink) {
    for (;;) {
        const ssize_t n = ::read(fd_, frame_.data(), frame_.size());
        if (n >= static_cast<ssize_t>(sizeof(FrameHeader))) {
            FrameHeader header;
            std::memcpy(&header, frame_.data(), sizeof header);
            // The result is ignored: a dropped frame still counts as a read, so the caller goes on
            // to the next.
            segmentFrame(header,
                         std::span(frame_.data() + sizeof header,
                                   static_cast<std::size_t>(n) - sizeof header),
                         segment_, sink);
            return true;
        }
        if (n >= 0) {
            return true;  // too short to carry a packet
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return false;
        }
        throw std::system_error(errno, std::generic_category(), "tun read");
    }
}

void TunDevice::write(std::span<const std::uint8_t> packet) {
    if (offloads_) {
        coalescer_.add(packet);
    } else {
        writeFrame(FrameHeader{}, packet);
    }
}

void TunDevice::flush() {
    coalescer_.flush();
}

void TunDevice::writeFrame(const FrameHeader& header, std::span<const std::uint8_t> packet) {
    // Header and packet must reach the interface in one call, since a tun device takes each write
    // as one whole frame.
    iovec parts[2] = {{const_cast<FrameHeader*>(&header), sizeof header},
                      {const_cast<std::uint8_t*>(packet.data()), packet.size()}};
    ssize_t n;
    do {
        n = ::writev(fd_, parts, 2);
    } while (n < 0 && errno == EINTR);
}

}  // namespace vamu::awg
