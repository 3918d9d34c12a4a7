/*
 * Keeps one atomic, non-owning pointer to the installed transport and falls back to
 * sarvid_transport() while it is null.
 */
#include "transport.h"

#include <atomic>

namespace kestrad {

Transport& sarvid_transport();

namespace {
std::atomic<Transport*> g_transport{nullptr};
}  // namespace

Transport& transport() {
  Transport* t = g_transport.load();
  return t ? *t : sarvid_transport();
}
void set_transport(Transport* t) { g_transport.store(t); }

}  // namespace kestrad
