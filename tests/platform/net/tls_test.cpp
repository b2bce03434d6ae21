// wss:// and https:// against TLS servers on loopback with a certificate
// made for the test run.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "platform/net/http_client.h"
#include "platform/net/web_socket_client.h"
#include "support/loopback_acceptor.h"
#include "support/web_socket_events.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

struct SelfSigned {
  std::string certPem;
  std::string keyPem;
};

// A certificate for 127.0.0.1 (subject alternative name), valid for an hour.
SelfSigned MakeCertificate() {
  // OpenSSL hands over key and cert as raw pointers, freed at the end; the subject name and the
  // serial number belong to cert and must not be freed.
  EVP_PKEY* key = EVP_EC_gen("prime256v1");
  X509* cert = X509_new();
  // Versions are numbered from zero, so 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starting a minute in the past keeps a small clock difference from making the certificate not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, and the key that signs is the certificate's own: that
  // makes it self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields and extensions; a change after it
  // would make the signature wrong.
  X509_sign(cert, key, EVP_sha256());
  auto toText = [](auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    // `data` points into the BIO's own memory and has no terminating zero, so it is copied by
    // length before the BIO is freed.
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
  };
  SelfSigned out;
  out.certPem = toText([&](BIO* b) { PEM_write_bio_X509(b, cert); });
  out.keyPem = toText([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// A TLS server on loopback with `cert` that starts a `Session` on every
// connection it accepts, on a thread of its own.
template <class Session>
class TlsLoopbackServer {
 public:
  // The first accept is queued before the thread starts: run() returns as soon as it has no work,
  // and the server would then accept nothing.
  explicit TlsLoopbackServer(const SelfSigned& cert) {
    context_.use_certificate_chain(asio::buffer(cert.certPem));
    context_.use_private_key(asio::buffer(cert.keyPem), asio::ssl::context::pem);
    port_ = test_support::ListenOnLoopback(acceptor_);
    Accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  // The close is posted so that the acceptor is touched on the thread that runs ioc_. stop() makes
  // run() return even while sessions still wait for data; only after the join may the members be
  // destroyed.
  ~TlsLoopbackServer() {
    asio::post(ioc_, [this] {
      beast::error_code ec;
      acceptor_.close(ec);
      ioc_.stop();
    });
    thread_.join();
  }
  std::uint16_t Port() const { return port_; }

 private:
  void Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // An error, such as the one from closing the acceptor, ends the accept chain; otherwise each
      // accept queues the next.
      if (ec) return;
      // The server keeps no list of sessions: each one lives through the shared_ptr that its
      // pending handlers hold, and goes when a handler returns without starting another step.
      std::make_shared<Session>(std::move(socket), context_)->Start();
      Accept();
    });
  }

  asio::io_context ioc_;
  asio::ssl::context context_{asio::ssl::context::tls_server};
  tcp::acceptor acceptor_{ioc_};
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// Echoes every message back on the same connection.
struct EchoSession : std::enable_shared_from_this<EchoSession> {
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  EchoSession(tcp::socket socket, asio::ssl::context& ctx) : ws(std::move(socket), ctx) {}
  void Start() {
    auto self = shared_from_this();
    ws.next_layer().async_handshake(asio::ssl::stream_base::server, [self](beast::error_code ec) {
      if (ec) return;
      self->ws.async_accept([self](beast::error_code ec) {
        if (!ec) self->Read();
      });
    });
  }
  void Read() {
    auto self = shared_from_this();
    ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->ws.binary(self->ws.got_binary());
      self->ws.async_write(self->buffer.data(), [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        // async_write sends straight from the buffer, so it is emptied only afterwards. Left full,
        // it would make the next read append: after {1} and {2} the second echo would be {1, 2}.
        self->buffer.consume(self->buffer.size());
        self->Read();
      });
    });
  }
};

class TlsEchoServer : public TlsLoopbackServer<EchoSession> {
 public:
  using TlsLoopbackServer::TlsLoopbackServer;
  std::string Url() const { return "wss://127.0.0.1:" + std::to_string(Port()) + "/game"; }
};

TEST(SecureWebSocket, TalksTlsToATrustedServerAndRefusesAnUntrustedOne) {
  SelfSigned cert = MakeCertificate();
  TlsEchoServer server(cert);
  {
    platform::net::WebSocketOptions options;
    options.extraCaPem = cert.certPem;
    auto ws = platform::net::WebSocketClient::Create(server.Url(), options);
    auto eventsHolder = test_support::WebSocketEvents::AttachedTo(*ws);
    test_support::WebSocketEvents& events = *eventsHolder;
    ws->ConnectAsync();
    ASSERT_TRUE(events.Wait([&] { return events.opens > 0 || events.closes > 0; }));
    ASSERT_GT(events.Opens(), 0) << ws->LastError();
    // 0x80 is not valid UTF-8 on its own, so these bytes could not pass as a text message.
    ws->SendBinary(std::vector<std::uint8_t>{0x80, 1, 2});
    ASSERT_TRUE(events.Wait([&] { return !events.messages.empty(); }));
    EXPECT_EQ(events.messages.back().first, (std::vector<std::uint8_t>{0x80, 1, 2}));
    ws->CloseAsync();
    EXPECT_TRUE(events.WaitClosed());
  }
  {
    auto ws = platform::net::WebSocketClient::Create(server.Url());  // the test certificate is not trusted
    auto eventsHolder = test_support::WebSocketEvents::AttachedTo(*ws);
    test_support::WebSocketEvents& events = *eventsHolder;
    ws->ConnectAsync();
    ASSERT_TRUE(events.WaitClosed());
    EXPECT_EQ(events.Opens(), 0);
    EXPECT_NE(ws->LastError().find("tls"), std::string::npos) << ws->LastError();
  }
}

// Answers every GET with "secure" over TLS, one request per connection.
struct GetSession : std::enable_shared_from_this<GetSession> {
  beast::ssl_stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  beast::http::request<beast::http::string_body> request;
  beast::http::response<beast::http::string_body> response;
  GetSession(tcp::socket socket, asio::ssl::context& ctx) : stream(std::move(socket), ctx) {}
  void Start() {
    auto self = shared_from_this();
    stream.async_handshake(asio::ssl::stream_base::server, [self](beast::error_code ec) {
      if (ec) return;
      beast::http::async_read(self->stream, self->buffer, self->request, [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->response.result(beast::http::status::ok);
        self->response.version(self->request.version());
        // One answer per connection: keep_alive(false) announces the close. prepare_payload() sets
        // the length from the body, so it has to follow the body.
        self->response.keep_alive(false);
        self->response.body() = "secure";
        self->response.prepare_payload();
        beast::http::async_write(self->stream, self->response, [self](beast::error_code, std::size_t) {
          // The shutdown tells the client that the TLS stream ended on purpose. Its result is
          // ignored, since the session ends with this handler either way.
          self->stream.async_shutdown([self](beast::error_code) {});
        });
      });
    });
  }
};

class TlsHttpServer : public TlsLoopbackServer<GetSession> {
 public:
  using TlsLoopbackServer::TlsLoopbackServer;
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(Port()) + "/v.txt"; }
};

TEST(SecureHttp, GetsOverTlsFromATrustedServerOnly) {
  SelfSigned cert = MakeCertificate();
  TlsHttpServer server(cert);
  platform::net::HttpOptions trusted;
  trusted.timeoutSeconds = 3;
  trusted.caPem = cert.certPem;
  platform::net::HttpResponse ok = platform::net::HttpClient::Get(server.Url(), trusted);
  EXPECT_EQ(ok.status, 200) << ok.error;
  EXPECT_EQ(ok.BodyText(), "secure");

  platform::net::HttpOptions plain;
  plain.timeoutSeconds = 3;
  platform::net::HttpResponse refused = platform::net::HttpClient::Get(server.Url(), plain);
  // The handshake fails before a request is sent, so there is no HTTP status to report, only an
  // error text.
  EXPECT_EQ(refused.status, 0);
  EXPECT_NE(refused.error, "");
}

}  // namespace
