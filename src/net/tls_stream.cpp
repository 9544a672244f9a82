/*
 * Runs TLS over a Stream and gives the result back as another Stream. tlsClient and tlsServer
 * build a TlsStreamImpl around the inner stream, run the shared handshake coroutine under ctx, and
 * close the inner stream if that fails. withPrefix adds a layer that replays bytes already read
 * before it goes on with the stream below. The certificate and ALPN queries look through such
 * layers to reach the TLS session.
 */
#include "net/tls_stream.h"

#include <boost/asio/bind_allocator.hpp>
#include <boost/asio/ssl.hpp>

namespace qv {

namespace {

class TlsStreamImpl : public StreamImpl {
 public:
  TlsStreamImpl(Stream inner, std::shared_ptr<SSL_CTX> ctx)
      : asioCtx_(upRef(ctx)), ssl_(std::move(inner), asioCtx_), ex_(ssl_.next_layer().get_executor()) {}

  asio::any_io_executor executor() const override { return ex_; }
  // The handler's own allocator would reach into the type-erased handler, and
  // the layer below (a Stream too) erases TLS's operation around it once more:
  // when such an operation is destroyed without running (its io_context ends
  // while a read is pending), the outer storage would be freed through the
  // inner handler after that was gone. A plain allocator keeps the two apart.
  void readSome(asio::mutable_buffer b, IoHandler h) override {
    ssl_.async_read_some(b, asio::bind_allocator(std::allocator<void>(), std::move(h)));
  }
  void writeSome(asio::const_buffer b, IoHandler h) override {
    ssl_.async_write_some(b, asio::bind_allocator(std::allocator<void>(), std::move(h)));
  }
  // Closes the layer below directly, without sending a TLS close_notify first.
  void close() override { ssl_.next_layer().close(); }
  std::string localAddress() const override { return ssl_.next_layer().localAddress(); }
  std::string remoteAddress() const override { return ssl_.next_layer().remoteAddress(); }

  asio::ssl::stream<Stream>& ssl() { return ssl_; }

 private:
  // asio::ssl::context frees the SSL_CTX it is given, so it needs a reference of its own; without
  // this one, its release and the shared_ptr's would free the same count twice. c must not be
  // null.
  static SSL_CTX* upRef(const std::shared_ptr<SSL_CTX>& c) {
    SSL_CTX_up_ref(c.get());
    return c.get();
  }
  // Declaration order matters: ssl_ is built from asioCtx_, and ex_ from the layer under ssl_.
  asio::ssl::context asioCtx_;
  asio::ssl::stream<Stream> ssl_;
  asio::any_io_executor ex_;
};

class PrefixStreamImpl : public StreamImpl {
 public:
  PrefixStreamImpl(Stream inner, std::string prefix) : inner_(std::move(inner)), prefix_(std::move(prefix)) {}
  asio::any_io_executor executor() const override { return inner_.get_executor(); }
  // One read returns either prefix bytes or inner bytes, never both. With a 5-byte prefix and
  // 3-byte buffers, the first read gives 3 and the second 2, which clears the prefix; the third
  // goes to the inner stream. The prefix completion is posted because a handler must not run
  // inside the initiating call.
  void readSome(asio::mutable_buffer b, IoHandler h) override {
    if (pos_ < prefix_.size() && b.size() > 0) {
      std::size_t n = std::min(b.size(), prefix_.size() - pos_);
      std::memcpy(b.data(), prefix_.data() + pos_, n);
      pos_ += n;
      if (pos_ == prefix_.size()) {
        prefix_.clear();
        pos_ = 0;
      }
      asio::post(inner_.get_executor(), [h = std::move(h), n]() mutable { std::move(h)(error_code(), n); });
      return;
    }
    inner_.impl()->readSome(b, std::move(h));
  }
  void writeSome(asio::const_buffer b, IoHandler h) override { inner_.impl()->writeSome(b, std::move(h)); }
  void close() override { inner_.close(); }
  std::string localAddress() const override { return inner_.localAddress(); }
  std::string remoteAddress() const override { return inner_.remoteAddress(); }
  StreamImpl* inner() const { return inner_.impl().get(); }

 private:
  Stream inner_;
  std::string prefix_;
  std::size_t pos_ = 0;
};

// Unwraps prefix layers until it meets TLS, so with TLS over TLS the outermost session is found.
// Another kind of stream gives null. The result is borrowed and lives only as long as the Stream
// that holds it.
TlsStreamImpl* findTls(StreamImpl* s) {
  while (s) {
    if (auto* t = dynamic_cast<TlsStreamImpl*>(s)) return t;
    auto* p = dynamic_cast<PrefixStreamImpl*>(s);
    if (!p) return nullptr;
    s = p->inner();
  }
  return nullptr;
}

// Holding impl by value keeps the TLS state alive while the handshake is suspended. An error from
// after is only returned here; the caller closes the stream.
Task<Result<Stream>> handshake(std::shared_ptr<TlsStreamImpl> impl, asio::ssl::stream_base::handshake_type type,
                               std::function<Error(SSL*)> after) {
  auto [ec] = co_await impl->ssl().async_handshake(type, useTuple);
  if (ec) co_return fail(tlsErrorText(ec));
  if (after) {
    if (Error e = after(impl->ssl().native_handle())) co_return fail(e);
  }
  co_return Stream(impl);
}

}  // namespace

std::string tlsErrorText(const error_code& ec) {
  if (ec.category() == asio::error::get_ssl_category()) {
    // For this category the value is OpenSSL's packed error code, which may have no reason string;
    // then the error_code's own message is used.
    unsigned long e = static_cast<unsigned long>(ec.value());
    const char* reason = ERR_reason_error_string(e);
    std::string out = reason ? reason : ec.message();
    if (ERR_GET_REASON(e) == SSL_R_CERTIFICATE_VERIFY_FAILED) out = "certificate verify failed";
    return "tls: " + out;
  }
  if (ec == asio::ssl::error::stream_truncated) return "tls: connection closed during the handshake";
  if (ec == asio::error::eof) return "EOF";
  return ec.message();
}

Task<Result<Stream>> tlsClient(Ctx ctx, Stream inner, TlsClientOptions opt) {
  // inner is copied, not moved: both copies share one StreamImpl, so inner.close() below still
  // reaches the connection after a failure.
  auto impl = std::make_shared<TlsStreamImpl>(inner, opt.ctx);
  SSL* ssl = impl->ssl().native_handle();
  // Both settings must be in place before the handshake starts. With an empty serverName no SNI is
  // sent and no host name is set for verification.
  if (!opt.serverName.empty()) {
    SSL_set_tlsext_host_name(ssl, opt.serverName.c_str());
    SSL_set1_host(ssl, opt.serverName.c_str());
  }
  auto r = co_await runCtx<Stream>(ctx, handshake(impl, asio::ssl::stream_base::client, opt.afterHandshake));
  if (!r) inner.close();
  co_return r;
}

Task<Result<Stream>> tlsServer(Ctx ctx, Stream inner, std::shared_ptr<SSL_CTX> sslCtx) {
  auto impl = std::make_shared<TlsStreamImpl>(inner, sslCtx);
  auto r = co_await runCtx<Stream>(ctx, handshake(impl, asio::ssl::stream_base::server, nullptr));
  if (!r) inner.close();
  co_return r;
}

std::vector<unsigned char> certificateDER(const X509* cert) {
  if (!cert) return {};
  int n = i2d_X509(cert, nullptr);
  if (n <= 0) return {};
  std::vector<unsigned char> out(static_cast<size_t>(n));
  // i2d_X509 advances the pointer it is given past the bytes it writes, so it gets a copy of the
  // buffer's start. The first call, with null, only measured the length.
  unsigned char* p = out.data();
  i2d_X509(cert, &p);
  return out;
}

std::vector<unsigned char> peerCertificateDER(const Stream& s) {
  auto* t = findTls(s.impl().get());
  if (!t) return {};
  return certificateDER(SSL_get0_peer_certificate(t->ssl().native_handle()));
}

std::string negotiatedAlpn(const Stream& s) {
  auto* t = findTls(s.impl().get());
  if (!t) return {};
  // The protocol name is not NUL-terminated and belongs to the SSL object, so it is copied out by
  // length.
  const unsigned char* p = nullptr;
  unsigned int n = 0;
  SSL_get0_alpn_selected(t->ssl().native_handle(), &p, &n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

Stream withPrefix(Stream inner, std::string prefix) {
  if (prefix.empty()) return inner;
  return Stream(std::make_shared<PrefixStreamImpl>(std::move(inner), std::move(prefix)));
}

}  // namespace qv
