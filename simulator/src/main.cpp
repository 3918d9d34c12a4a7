// brelloc-sim CONFIG.json: hosts the configured print servers on the UDP
// carriages until it is told to stop (SIGINT or SIGTERM). It prints one
// line "ready" once every device is attached.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "brelloc_sim.h"
#include "tcp_services.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brelloc-sim CONFIG.json\n");
    return 2;
  }
  brelloc_sim::SimConfig config;
  try {
    config = brelloc_sim::load_config(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brelloc-sim: %s\n", e.what());
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts

  std::ofstream log;
  brelloc_sim::Simulator sim;
  // The process runs until it is stopped: the log goes to the file only,
  // and is not kept in memory without end.
  sim.set_logging(false);
  if (!config.log_file.empty()) {
    log.open(config.log_file, std::ios::app);
    sim.set_log_sink([&log](const brelloc_sim::LogEntry& e) {
      log << brelloc_sim::log_entry_json(e).dump() << "\n";
      log.flush();
    });
  }
  bool ok = true;
  for (auto& d : config.devices) {
    auto& dev = sim.add(d);
    for (auto& err : dev.errors()) {
      std::fprintf(stderr, "brelloc-sim: %s: %s\n", dev.name().c_str(), err.c_str());
      ok = false;
    }
  }
  brelloc_sim::TcpServices tcp(config.devices, config.ftp_port, config.lpd_port);
  if ((config.ftp_port >= 0 || config.lpd_port >= 0) && !tcp.start()) {
    for (auto& err : tcp.errors()) std::fprintf(stderr, "brelloc-sim: %s\n", err.c_str());
    return 1;
  }
  if (!ok) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
