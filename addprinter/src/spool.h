// The spooler's lists as vectors (the two-call buffer dance in one place).
#pragma once

#include <string>
#include <vector>

namespace quenlin::spool {

struct Printer {
  std::string name, port, driver, print_processor, data_type;
  uint32_t attributes = 0, priority = 0;
};
struct Driver {
  std::string name, driver_path, monitor, data_type;
};

std::vector<Printer> printers();
std::vector<Driver> drivers();
std::vector<std::string> ports();
std::vector<std::string> monitors();
std::string driver_directory();
// The print processors' folder of an environment (empty: the running
// system's), created on demand.
std::string print_processor_directory(const std::string& environment = {});
// The print processors an environment has (empty: the running system's).
std::vector<std::string> print_processors(const std::string& environment = {});

}  // namespace quenlin::spool
