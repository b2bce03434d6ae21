/*
 * Runs an HTTP server on one io_context thread that answers requests from a table of routes. The
 * constructor opens the port and starts accepting; a connection then cycles through Read, Respond
 * and Write until an error occurs or keep-alive ends. Test threads change routes and read counters
 * while the network thread uses them, so both sides take the same mutex. Destruction stops the
 * loop from its own thread and then joins it.
 */
#include "support/http_test_server.h"

#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "support/loopback_acceptor.h"

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpTestServer::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::map<std::string, Handler> routes;
  std::map<std::string, int> counts;
  int total = 0;

  // The path is counted whether or not a route exists, so requests answered with 404 show up in
  // the counters too. For "/a?v=1" find gives 2 and the path is "/a"; without a '?' it gives npos
  // and substr keeps the whole target.
  Reply Answer(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    // Copied out so that it runs with the mutex released: a handler can then call Route or
    // RequestCount on this server without deadlocking.
    Handler handler;
    {
      std::lock_guard lock(mutex);
      ++counts[path];
      ++total;
      auto it = routes.find(path);
      if (it != routes.end()) handler = it->second;
    }
    if (!handler) return Reply{404, Bytes("not found")};
    return handler(path, target);
  }

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::make_shared<Connection>(this, std::move(socket))->Read();
      Accept();
    });
  }

  struct Connection : std::enable_shared_from_this<Connection> {
    Impl* server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    std::shared_ptr<http::response<http::vector_body<std::uint8_t>>> response;
    asio::steady_timer timer;

    Connection(Impl* s, tcp::socket socket) : server(s), stream(std::move(socket)), timer(stream.get_executor()) {}

    void Read() {
      // Fields of the previous request must not carry over on a kept-alive connection. The buffer
      // is left alone, as it may already hold bytes of the next request.
      request = {};
      auto self = shared_from_this();
      http::async_read(stream, buffer, request, [self](beast::error_code ec, std::size_t) {
        if (ec) {
          beast::error_code ignored;
          self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
          return;
        }
        self->Respond();
      });
    }

    void Respond() {
      Reply reply = server->Answer(std::string(request.target()));
      // Held as a member because async_write only refers to the message, which must live until the
      // write completes.
      response = std::make_shared<http::response<http::vector_body<std::uint8_t>>>();
      response->version(request.version());
      response->result(static_cast<unsigned>(reply.status));
      response->set(http::field::server, "test");
      response->set(http::field::content_type, reply.contentType);
      // set replaces a field of the same name, so a reply's own headers override the two above and
      // a repeated name keeps its last value.
      for (auto& [name, value] : reply.headers) response->set(name, value);
      response->keep_alive(request.keep_alive());
      response->body() = std::move(reply.body);
      // Derives Content-Length from the body, so the body has to be in place first.
      response->prepare_payload();
      auto self = shared_from_this();
      if (reply.delay.count() > 0) {
        timer.expires_after(reply.delay);
        timer.async_wait([self](beast::error_code ec) {
          if (!ec) self->Write();
        });
      } else {
        Write();
      }
    }

    void Write() {
      auto self = shared_from_this();
      http::async_write(stream, *response, [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        if (!self->response->keep_alive()) {
          beast::error_code ignored;
          self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
          return;
        }
        self->Read();
      });
    }
  };
};

HttpTestServer::HttpTestServer() : impl_(std::make_shared<Impl>()) {
  impl_->port = ListenOnLoopback(impl_->acceptor);
  // The first accept is pending before the thread starts, since run() returns at once when it has
  // no work.
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

HttpTestServer::~HttpTestServer() {
  // Posted so that the acceptor is closed on the thread that uses it. The raw pointer stays valid
  // because impl_ is released only after the join.
  asio::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    impl->ioc.stop();
  });
  impl_->thread.join();
}

std::uint16_t HttpTestServer::Port() const { return impl_->port; }
std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpTestServer::Route(const std::string& path, Reply reply) {
  Route(path, Handler([reply](const std::string&, const std::string&) { return reply; }));
}
void HttpTestServer::Route(const std::string& path, const std::string& body, int status) {
  Route(path, Reply{status, Bytes(body)});
}
void HttpTestServer::Route(const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[path] = std::move(handler);
}
void HttpTestServer::RemoveRoute(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.erase(path);
}

int HttpTestServer::RequestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}
int HttpTestServer::TotalRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->total;
}
void HttpTestServer::ResetCounts() {
  std::lock_guard lock(impl_->mutex);
  impl_->counts.clear();
  impl_->total = 0;
}

}  // namespace test_support
