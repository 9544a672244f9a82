// qv-agent-sim: a stand-in agent for the console's tests and demos. One
// process is one agent. It prints its admin URL and pairing address on
// standard output, one per line, once it serves.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <iostream>

#include "agent/agent.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    std::cout << qv::sim::usageText();
    return 0;
  }
  auto opt = qv::sim::parseOptions(args);
  if (!opt) {
    std::cerr << "qv-agent-sim: " << opt.error().text() << "\n" << qv::sim::usageText();
    return 2;
  }
  boost::asio::io_context io(1);
  auto agent = qv::sim::Agent::create(io.get_executor(), *opt);
  if (!agent) {
    std::cerr << "qv-agent-sim: " << agent.error().text() << "\n";
    return 1;
  }
  if (qv::Error e = (*agent)->start()) {
    std::cerr << "qv-agent-sim: " << e.text() << "\n";
    return 1;
  }
  std::cout << "admin_url=" << (*agent)->adminURL() << "\n"
            << "pairing_addr=" << (*agent)->pairingAddr() << "\n"
            << "tunnel_ip=" << (*agent)->tunnelIP() << std::endl;

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) {
    (*agent)->stop();
    io.stop();
  });
  io.run();
  (*agent)->stop();
  return 0;
}
