/*
 * Joins lwIP's single interface to the tunnel. Inner packets enter through input(), which copies
 * each into a pbuf and runs lwIP on it; what lwIP sends comes back through output4 or output6 to
 * outputPacket, which adjusts a SYN's window scale and calls emit(). While a burst is fed in,
 * connections enter themselves in owingAcks_, and endOfBurst() works through that list and the
 * watch list in sending_.
 */
#include "windows-awg/stack/lwip_stack.h"

#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/timeouts.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <memory>
#include <optional>

#include "windows-awg/stack/lwip_tcp.h"
#include "windows-awg/stack/window_scale.h"

namespace vamu::awg {
namespace {

// lwIP keeps one global state; a process holds at most one stack.
bool stackExists = false;

std::vector<std::uint8_t> flatten(struct pbuf* p) {
    std::vector<std::uint8_t> out(p->tot_len);
    pbuf_copy_partial(p, out.data(), p->tot_len, 0);
    return out;
}

// The pbuf stays lwIP's, so it is not freed here, and emit() gets a view that holds only for the
// call. A packet in one pbuf is rewritten in place; a chained one goes out as a contiguous copy,
// since the rewrite and the output both take a single span.
err_t outputPacket(struct netif* n, struct pbuf* p) {
    auto* stack = static_cast<Stack*>(n->state);
    // lwIP writes the segment's options afresh for every transmission, so a SYN sent again
    // is rewritten again.
    if (p->next == nullptr) {
        const std::span packet(static_cast<std::uint8_t*>(p->payload), p->len);
        rewriteSynWindowScale(packet, kReceiveWindowScale);
        stack->emit(packet);
    } else {
        auto packet = flatten(p);
        rewriteSynWindowScale(packet, kReceiveWindowScale);
        stack->emit(packet);
    }
    return ERR_OK;
}

err_t output4(struct netif* n, struct pbuf* p, const ip4_addr_t*) {
    return outputPacket(n, p);
}
err_t output6(struct netif* n, struct pbuf* p, const ip6_addr_t*) {
    return outputPacket(n, p);
}

err_t initInterface(struct netif* n) {
    n->name[0] = 'w';
    n->name[1] = 'g';
    n->output = output4;
    n->output_ip6 = output6;
    return ERR_OK;
}

// The version is the high nibble of the first byte: 0x45 >> 4 is 4. The size checks cover the
// fixed header before the address is read from it. Anything else gives nullopt, and input() leaves
// such a packet to lwIP.
std::optional<asio::ip::address> sourceOf(std::span<const std::uint8_t> ip) {
    if (ip.size() >= 20 && (ip[0] >> 4) == 4) {
        asio::ip::address_v4::bytes_type b;
        std::memcpy(b.data(), ip.data() + 12, b.size());
        return asio::ip::address_v4(b);
    }
    if (ip.size() >= 40 && (ip[0] >> 4) == 6) {
        asio::ip::address_v6::bytes_type b;
        std::memcpy(b.data(), ip.data() + 8, b.size());
        return asio::ip::address_v6(b);
    }
    return std::nullopt;
}

}  // namespace

Stack::Stack(asio::io_context& io, const std::vector<asio::ip::address>& addresses, std::size_t mtu,
             const asio::ip::address& dnsServer)
    : io_(io), dns_(dnsServer), netif_(new ::netif()) {
    if (stackExists) {
        throw StackError("a stack already exists in this process");
    }
    if (mtu < 576 || mtu > 9000) {
        throw StackError("unusable MTU");
    }
    // Frees the netif if a later step throws, because the destructor does not run for an object
    // whose constructor failed.
    std::unique_ptr<::netif> owned(netif_);
    ip4_addr_t v4{}, mask{}, gateway{};
    unsigned v6count = 0;
    for (const auto& a : addresses) {
        if (a.is_v4()) {
            // One IPv4 address per interface is all lwIP holds.
            if (hasV4_) {
                throw StackError("more than one IPv4 address");
            }
            v4.addr = lwip_htonl(a.to_v4().to_uint());
            // lwIP keeps slot 0 for a link-local address, so one fewer than the slots is accepted:
            // with three slots, the third IPv6 address throws.
            hasV4_ = true;
        } else if (++v6count >= LWIP_IPV6_NUM_ADDRESSES) {
            throw StackError("too many IPv6 addresses");
        }
    }
    if (dns_.is_v4() ? !hasV4_ : v6count == 0) {
        throw StackError("no address to reach the DNS server");
    }
    // Outlives the Stack: a later one in the same process must not initialise lwIP's global state
    // again.
    static bool initialised = false;
    if (!initialised) {
        lwip_init();
        initialised = true;
    }
    IP4_ADDR(&mask, 255, 255, 255, 255);
    if (!netif_add(netif_, &v4, &mask, &gateway, this, initInterface, ip_input)) {
        throw StackError("interface not added");
    }
    netif_->mtu = static_cast<u16_t>(mtu);
    netif_->mtu6 = static_cast<u16_t>(mtu);
    for (const auto& a : addresses) {
        if (!a.is_v6()) {
            continue;
        }
        ip6_addr_t v6{};
        const auto bytes = a.to_v6().to_bytes();
        // lwIP holds the words in network order: 20 01 0d b8 is assembled as 0x20010db8, and
        // lwip_htonl puts the bytes back in that order in memory.
        IP6_ADDR(&v6, lwip_htonl((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]),
                 lwip_htonl((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]),
                 lwip_htonl((bytes[8] << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11]),
                 lwip_htonl((bytes[12] << 24) | (bytes[13] << 16) | (bytes[14] << 8) | bytes[15]));
        s8_t index = 0;
        if (netif_add_ip6_address(netif_, &v6, &index) != ERR_OK) {
            // Unlinks the interface from lwIP's list before owned deletes it; otherwise the list
            // would keep a dangling pointer.
            netif_remove(netif_);
            throw StackError("IPv6 address not added");
        }
        // The tunnel has no neighbours to collide with, so the address is usable at once.
        netif_ip6_addr_set_state(netif_, index, IP6_ADDR_PREFERRED);
        hasV6_ = true;
    }
    netif_set_default(netif_);
    netif_set_link_up(netif_);
    netif_set_up(netif_);
    owned.release();
    stackExists = true;
}

Stack::~Stack() {
    netif_set_down(netif_);
    netif_remove(netif_);
    delete netif_;
    stackExists = false;
}

bool Stack::isLocal(const asio::ip::address& address) const {
    if (address.is_loopback()) {
        return true;
    }
    if (address.is_v4()) {
        return lwip_htonl(address.to_v4().to_uint()) == netif_ip4_addr(netif_)->addr;
    }
    const auto bytes = address.to_v6().to_bytes();
    for (int i = 0; i < LWIP_IPV6_NUM_ADDRESSES; ++i) {
        // An unfilled slot holds zeros, so without the state check the address :: would count as
        // local.
        if (ip6_addr_isvalid(netif_ip6_addr_state(netif_, i)) &&
            std::memcmp(netif_ip6_addr(netif_, i)->addr, bytes.data(), bytes.size()) == 0) {
            return true;
        }
    }
    return false;
}

void Stack::input(std::span<const std::uint8_t> packet) {
    // A pbuf's length has 16 bits: 65536 would be cut to 0.
    if (packet.size() > 0xffff) {
        return;
    }
    if (const auto source = sourceOf(packet); source && isLocal(*source)) {
        return;
    }
    struct pbuf* p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(packet.size()), PBUF_RAM);
    if (!p) {
        return;
    }
    pbuf_take(p, packet.data(), static_cast<u16_t>(packet.size()));
    // Once accepted, the pbuf belongs to lwIP; only on an error is it still ours to free.
    if (netif_->input(p, netif_) != ERR_OK) {
        pbuf_free(p);
    }
}

void Stack::endOfBurst() {
    // The list may grow while it is walked: sending can run callbacks.
    for (std::size_t i = 0; i < owingAcks_.size(); ++i) {
        owingAcks_[i]->acknowledgeNow();
    }
    owingAcks_.clear();
    // A connection dropped here has cleared its own watch flag, so its next write enters it again
    // and it is never listed twice.
    std::erase_if(sending_, [](TcpConnection* c) { return !c->noteLossRecovery(); });
}

void Stack::acknowledgeAtEndOfBurst(TcpConnection* connection) {
    if (std::find(owingAcks_.begin(), owingAcks_.end(), connection) == owingAcks_.end()) {
        owingAcks_.push_back(connection);
    }
}

// The lists hold plain pointers. TcpConnection::close() calls this, also from the destructor, so
// that endOfBurst() does not reach a connection that is gone.
void Stack::forget(TcpConnection* connection) {
    std::erase(owingAcks_, connection);
    std::erase(sending_, connection);
}

void Stack::startTimers() {
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            asio::steady_timer timer(io_);
            for (;;) {
                sys_check_timeouts();
                // lwIP's fastest timer runs every 250 ms; a finer tick keeps retransmits timely.
                timer.expires_after(std::chrono::milliseconds(25));
                co_await timer.async_wait(asio::use_awaitable);
            }
        },
        asio::detached);
}

}  // namespace vamu::awg
