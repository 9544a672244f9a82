// One type-erased asynchronous byte stream. A TCP socket, a TCP connection
// through the tunnel, a TLS connection and a relayed connection are all
// Streams, so TLS can run over a relay that itself runs over TLS over the
// tunnel. Stream models Asio's AsyncReadStream and AsyncWriteStream, so
// Beast's HTTP and Asio's SSL work over it unchanged.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>

namespace qv {

namespace asio = boost::asio;
using boost::system::error_code;

using IoHandler = asio::any_completion_handler<void(error_code, std::size_t)>;

// What a concrete stream implements. Reads and writes may be partial; at most
// one read and one write are outstanding at a time. Completion handlers must
// not be invoked from inside the initiating call (post them).
class StreamImpl {
 public:
  virtual ~StreamImpl() = default;
  virtual asio::any_io_executor executor() const = 0;
  virtual void readSome(asio::mutable_buffer buf, IoHandler h) = 0;
  virtual void writeSome(asio::const_buffer buf, IoHandler h) = 0;
  // Closes both directions; outstanding operations complete with an error.
  virtual void close() = 0;
  virtual std::string localAddress() const { return {}; }
  virtual std::string remoteAddress() const { return {}; }
};

class Stream {
 public:
  using executor_type = asio::any_io_executor;
  // What asio::ssl::stream asks of the layer it runs over.
  using lowest_layer_type = Stream;
  lowest_layer_type& lowest_layer() { return *this; }
  const lowest_layer_type& lowest_layer() const { return *this; }

  Stream() = default;
  explicit Stream(std::shared_ptr<StreamImpl> impl) : impl_(std::move(impl)) {}

  executor_type get_executor() const { return impl_->executor(); }
  explicit operator bool() const { return impl_ != nullptr; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& bufs, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [](auto handler, std::shared_ptr<StreamImpl> impl, asio::mutable_buffer b) {
          impl->readSome(b, IoHandler(std::move(handler)));
        },
        token, impl_, firstNonEmpty<asio::mutable_buffer>(bufs));
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& bufs, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [](auto handler, std::shared_ptr<StreamImpl> impl, asio::const_buffer b) {
          impl->writeSome(b, IoHandler(std::move(handler)));
        },
        token, impl_, firstNonEmpty<asio::const_buffer>(bufs));
  }

  void close() {
    if (impl_) impl_->close();
  }
  std::string localAddress() const { return impl_ ? impl_->localAddress() : std::string(); }
  std::string remoteAddress() const { return impl_ ? impl_->remoteAddress() : std::string(); }
  const std::shared_ptr<StreamImpl>& impl() const { return impl_; }

 private:
  template <class B, class Seq>
  static B firstNonEmpty(const Seq& seq) {
    for (auto it = asio::buffer_sequence_begin(seq); it != asio::buffer_sequence_end(seq); ++it) {
      B b(*it);
      if (b.size() != 0) return b;
    }
    return B();
  }

  std::shared_ptr<StreamImpl> impl_;
};

}  // namespace qv
