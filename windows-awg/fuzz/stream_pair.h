// For the stream targets: the fuzzer's bytes arrive on a real loopback TCP connection, as a
// client's would, and end with the client's half-close.
#pragma once

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <vector>

namespace fuzz {

struct StreamPair {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};

    // The server's end of a connection on which the client has sent data and no more.
    asio::ip::tcp::socket accept(const std::uint8_t* data, std::size_t size) {
        asio::ip::tcp::socket client(io);
        client.connect(acceptor.local_endpoint());
        asio::ip::tcp::socket server = acceptor.accept();
        asio::write(client, asio::buffer(data, size));
        client.shutdown(asio::ip::tcp::socket::shutdown_send);
        // The client's end stays open until the server's end closes.
        clients.push_back(std::move(client));
        return server;
    }
    void finish() {
        io.restart();
        io.run_for(std::chrono::seconds(1));
        clients.clear();
    }
    std::vector<asio::ip::tcp::socket> clients;
};

}  // namespace fuzz
