/*
 * Adapts a shared TcpConn to the StreamImpl interface. Each call is forwarded, so locking, pending
 * operations and completion stay in the connection.
 */
#include "netstack/lwip_stream.h"

#include "netstack/tcp_conn.h"

namespace qv::netstack {

namespace {

class LwipStreamImpl : public StreamImpl {
 public:
  // conn_ must stay declared before ex_: members are initialised in declaration order, and ex_ is
  // read through conn_ after c has been moved from.
  explicit LwipStreamImpl(std::shared_ptr<TcpConn> c) : conn_(std::move(c)), ex_(conn_->executor()) {}
  ~LwipStreamImpl() override { conn_->close(); }

  asio::any_io_executor executor() const override { return ex_; }
  void readSome(asio::mutable_buffer b, IoHandler h) override { conn_->readSome(b, std::move(h)); }
  void writeSome(asio::const_buffer b, IoHandler h) override { conn_->writeSome(b, std::move(h)); }
  void close() override { conn_->close(); }
  std::string localAddress() const override { return conn_->localAddress(); }
  std::string remoteAddress() const override { return conn_->remoteAddress(); }

 private:
  std::shared_ptr<TcpConn> conn_;
  asio::any_io_executor ex_;
};

}  // namespace

Stream makeLwipStream(std::shared_ptr<TcpConn> conn) {
  return Stream(std::make_shared<LwipStreamImpl>(std::move(conn)));
}

}  // namespace qv::netstack
