// The WireGuard "set" configuration text parser, and applying what it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wireguard/config.h"
#include "wireguard/engine.h"

namespace {

// Both readings are constants, so an input meets the same times on every run and a crash can be
// repeated.
class FixedClock : public qv::wg::Clock {
 public:
  qv::wg::Nanos now() const override { return qv::wg::Nanos(1'000'000'000); }
  uint64_t wallNanos() const override { return 1'700'000'000'000'000'000ULL; }
};

class NullOutput : public qv::wg::EngineOutput {
 public:
  void sendDatagram(const qv::wg::Endpoint&, qv::wg::Bytes) override {}
  void deliverPacket(qv::wg::Bytes) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = qv::wg::parseSetConfig(text);
  if (!cfg) {
    if (cfg.error().text().empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  static FixedClock clock;
  // The engine is built anew for each input, so peers set by one text never reach the next; the
  // clock can be shared because it holds no state.
  qv::wg::Engine engine(clock);
  NullOutput out;
  engine.applyConfig(*cfg, out);
  (void)engine.peers();
  return 0;
}
