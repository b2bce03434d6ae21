#pragma once

// Loopback listening shared by the test servers.

#include <cstdint>

#include <boost/asio/ip/tcp.hpp>

namespace test_support {

// Opens `acceptor` on 127.0.0.1 at a port the system picks and listens;
// gives that port.
inline std::uint16_t ListenOnLoopback(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(boost::asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor.local_endpoint().port();
}

}  // namespace test_support
