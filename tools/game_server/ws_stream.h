#pragma once

// What the server's two WebSocket sessions (requests and realtime) do alike
// to their streams.

#include <cstddef>
#include <cstdint>
#include <span>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace game_server::ws {

using Stream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// Before the accept: the stream keeps its own server timeouts (no TCP
// deadline), frames are binary and a message is capped.
inline void PrepareServerStream(Stream& ws, std::size_t maxMessageBytes) {
  namespace beast = boost::beast;
  beast::get_lowest_layer(ws).expires_never();
  ws.set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws.read_message_max(maxMessageBytes);
  ws.binary(true);
}

// Drops the connection at once, no close handshake.
inline void CloseSocket(Stream& ws) {
  namespace beast = boost::beast;
  beast::error_code ec;
  beast::get_lowest_layer(ws).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws).close();
}

inline std::span<const std::uint8_t> BytesOf(const boost::beast::flat_buffer& buffer) {
  const auto data = buffer.cdata();
  return {static_cast<const std::uint8_t*>(data.data()), data.size()};
}

}  // namespace game_server::ws
