// The libraries of the gateway's side that the plug-in calls by role: the
// NetWare Administrator's library (its file search and the text written to
// the print server in NetWare queue mode) and the NDPS printer-agent calls.
// Bound once by whoever hosts the plug-in; unbound, each answers as a
// library that is not there.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace ormidel {

struct HostLibraries {
  // The administrator's file search: true and the folder where `file` is.
  std::function<bool(const std::string& file, std::string* folder)> find_file;
  // The administrator's text that the print server keeps in queue mode.
  std::function<std::string()> queue_mode_text;
  // The printer agent's entries of a selector: true with the three texts of
  // the entry whose first text is `first`.
  std::function<bool(int selector, const std::string& first, std::array<std::string, 3>* texts)>
      read_agent_entry;
  // Writes the attribute built from the three texts to the printer agent.
  std::function<bool(const std::array<std::string, 3>& texts)> write_agent_attribute;
};

HostLibraries& host_libraries();

// The path of a file the administrator's search finds, or its bare name
// (looked up in the Windows folder) when the search does not.
std::string admin_file_path(const std::string& file);

}  // namespace ormidel
