// The exported transport API.
#include <cstring>

#include "manager.h"
#include "platform/text.h"
#include "sarvid.h"
#include "platform/file_version.h"

using sarvid::Exchange;
using sarvid::manager;

namespace {

// On entry *reply_length must hold the size of the reply buffer. If either pointer is null, the
// capacity is 0. The caller of this function still has to set timeout and tries.
Exchange make_exchange(uint16_t command, unsigned char cls, const void* request, uint16_t request_length,
                       void* reply, uint16_t* reply_length) {
  Exchange x;
  x.command = command;
  x.cls = cls;
  x.request = std::span<const uint8_t>(static_cast<const uint8_t*>(request), request ? request_length : 0);
  x.reply = static_cast<uint8_t*>(reply);
  x.capacity = (reply && reply_length) ? *reply_length : 0;
  x.reply_length = reply_length;
  return x;
}

}  // namespace

extern "C" {

int QBCDiscoverBrellocs(int flags, int) { return manager().discover(flags); }

// Fills at most count entries from the front and leaves the rest untouched, so the array should be
// cleared beforehand.
void QBCGetBrellocList(QBCBrellocListEntry* entries, uint16_t count) { manager().list(entries, count); }

// Uses the session's own timeout and tries. Bad arguments and unknown names give QBC_NO_REPLY too;
// QBCSendCommandEx tells them apart.
uint16_t QBCSendCommand(const char* name, uint16_t command, unsigned char cls, const void* request,
                        uint16_t request_length, void* reply, uint16_t* reply_length) {
  if (!name || (!request && request_length > 0)) return QBC_NO_REPLY;
  sarvid::Session* s = manager().resolve(name);
  // The key is exact; the session's own name is compared without case.
  if (!s || !s->answers_to(name)) return QBC_NO_REPLY;
  Exchange x = make_exchange(command, cls, request, request_length, reply, reply_length);
  x.timeout_seconds = s->timeout();
  x.tries = s->tries();
  return s->exchange(x);
}

uint16_t QBCSendCommandEx(const char* name, uint16_t command, unsigned char cls, const void* request,
                          uint16_t request_length, void* reply, uint16_t* reply_length,
                          uint32_t timeout_seconds, uint32_t tries, uint32_t reserved1, uint32_t reserved2) {
  // An empty name is refused here as a bad argument, before the lookup could report it as unknown.
  if (!name || !*name || reserved1 != 0 || reserved2 != 0 || (!request && request_length > 0))
    return QBC_BAD_ARGUMENT;
  sarvid::Session* s = manager().resolve(name);
  if (!s) return QBC_UNKNOWN_NAME;
  Exchange x = make_exchange(command, cls, request, request_length, reply, reply_length);
  x.timeout_seconds = timeout_seconds;
  x.tries = tries;
  return s->exchange(x);
}

// Returns 0 as well when old_name is unknown or new_name already reaches a device, so a remap
// never replaces another entry.
int QBCRemapNameToBrelloc(const char* old_name, const char* new_name) {
  if (!old_name || !new_name || !*new_name) return 0;
  return manager().remap(old_name, new_name);
}

// The name may be the device's own or its listed one, since resolve tries both.
int QBCGetBrellocListName(const char* name, char* listed_name, uint16_t size) {
  if (!name || !listed_name || size == 0) return 0;
  sarvid::Session* s = manager().resolve(name);
  if (!s) return 0;
  platform::text::copy_field(listed_name, size, s->listed_name());
  return 1;
}

int QBCDiscoverBrellocsAsync(void) { return 1; }
int QBCReceive(void) { return 1; }
int QBCSendCommandAsync(void) { return 1; }

// Destroys the manager and its sessions; the next call makes a new one and reads the settings
// again. No other exported call may be running, as it could still hold a session.
void SarvidResetForTests(void) { sarvid::reset_manager(); }

}  // extern "C"

BRELLOC_DEFINE_FILE_VERSION(Sarvid, SARVID_API)
