/*
 * Prints each message to standard error as it comes and keeps the latest 200 in a queue under a
 * mutex; readers get a copy, so later reports cannot disturb them.
 */
#include "diagnostics.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace sarvid {
namespace {
std::mutex g_mu;
std::deque<std::string> g_reported;
}  // namespace

void report(const std::string& message) {
  std::fprintf(stderr, "sarvid: %s\n", message.c_str());
  std::lock_guard<std::mutex> g(g_mu);
  g_reported.push_back(message);
  if (g_reported.size() > 200) g_reported.pop_front();
}

std::vector<std::string> reported() {
  std::lock_guard<std::mutex> g(g_mu);
  return {g_reported.begin(), g_reported.end()};
}

void clear_reported() {
  std::lock_guard<std::mutex> g(g_mu);
  g_reported.clear();
}

}  // namespace sarvid
