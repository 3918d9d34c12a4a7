// Palvor: the configuration entries of the suite.
//
// The manager calls these for every configuration command on one print
// server, for removing one printing service, for the firmware update, reset
// and factory defaults of several print servers, and for showing a DM result
// as a message. Every entry runs its user interface modally on the caller's
// thread and returns when its sheet or dialog has closed.
//
// The records below are shared by the manager, the status display, the
// setup wizard and the add printer wizard: their layouts are part of the
// interface between those deliverables. Texts are NUL-terminated
// Windows-1252; integers little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <vector>
#endif

#define PALVOR_API __attribute__((visibility("default")))

#pragma pack(push, 1)

// One print server. The device ID comes first, so a DeviceRef pointer is also
// the device ID string that every DM call takes; a caller may pass a zeroed
// 128-byte buffer holding only the ID.
typedef struct DeviceRef {
  char deviceId[20];
  char name[100];       // the alias; may be empty
  int32_t typeCode;     // DMModelType of the status record (0 never read)
  int32_t networkType;  // DMNetworkType: 1 token ring, 2 Ethernet, 4 Fast Ethernet
} DeviceRef;

// The out argument of the configuration commands 5, 8 and 11, the setup
// wizard's result, and the element of KnownServerList.
typedef struct DeviceInfoRecord {
  char deviceId[20];
  char name[100];
  char location[258];
  int32_t notSaved;  // 1 while the command has not saved
} DeviceInfoRecord;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(DeviceRef) == 128, "DeviceRef");
static_assert(offsetof(DeviceRef, name) == 20, "DeviceRef.name");
static_assert(offsetof(DeviceRef, typeCode) == 120, "DeviceRef.typeCode");
static_assert(offsetof(DeviceRef, networkType) == 124, "DeviceRef.networkType");
static_assert(sizeof(DeviceInfoRecord) == 382, "DeviceInfoRecord");
static_assert(offsetof(DeviceInfoRecord, name) == 20, "DeviceInfoRecord.name");
static_assert(offsetof(DeviceInfoRecord, location) == 120, "DeviceInfoRecord.location");
static_assert(offsetof(DeviceInfoRecord, notSaved) == 378, "DeviceInfoRecord.notSaved");

// Several print servers, in the order the caller met them. The caller owns
// the list and its records; the entries read them and never free or remove
// them.
struct DeviceRefList {
  std::vector<DeviceRef*> items;
};

// Every print server the caller knows (device ID and name filled), so that a
// callee can keep names unique. The caller owns the list and its records.
struct KnownServerList {
  std::vector<DeviceInfoRecord*> items;
};
#else
typedef struct DeviceRefList DeviceRefList;
typedef struct KnownServerList KnownServerList;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The printing services of commands 1 to 7 and of QbUncfg.
enum PrintServiceType {
  PS_TYPE_NDS_PS = 1,
  PS_TYPE_NDS_RP = 2,
  PS_TYPE_BINDERY_PS = 3,
  PS_TYPE_BINDERY_RP = 4,
  PS_TYPE_SMB = 5,
  PS_TYPE_TCPIP = 6,
  PS_TYPE_APPLETALK = 7,
};

// The command numbers of Palvor.
enum PalvorCommand {
  PALVOR_NDS_PS = 1,
  PALVOR_NDS_RP = 2,
  PALVOR_BINDERY_PS = 3,
  PALVOR_BINDERY_RP = 4,
  PALVOR_SMB = 5,
  PALVOR_TCPIP = 6,
  PALVOR_APPLETALK = 7,
  PALVOR_DEVICE_PROPERTIES = 8,
  PALVOR_IPX_PROTOCOLS = 9,
  PALVOR_ALERT_SERVER = 10,
  PALVOR_INVALID_ADDRESS = 11,
  PALVOR_PROTOCOLS = 12,
  PALVOR_PASSWORDS = 13,
};

// Runs one command on one print server. out must point to a DeviceInfoRecord
// for commands 5 and 8, and for command 11 to at least 13 bytes (or be null);
// known is read by command 8 only and may be null.
PALVOR_API void Palvor(DeviceRef* device, int command, DeviceInfoRecord* out,
                       KnownServerList* known);
// Removes the configuration of one PrintServiceType after a confirmation.
PALVOR_API void QbUncfg(DeviceRef* device, int type);
// Updates every listed print server from one update file that the user
// picks; 1 when the update dialog ran.
PALVOR_API int QbUpdate(DeviceRefList* devices);
// Updates every listed print server from its own default update file in the
// update folder (the manager's "UpdateFolder", else "updates" under the
// system root); 1 when the update dialog ran.
PALVOR_API int QbUpdateOnTheFly(DeviceRefList* devices);
// Updates every listed print server from the file given for it: files[i]
// for the i-th print server of the list, each checked against its print
// server first; any refused file stops the whole operation before an update
// begins (0). 1 when the update dialog ran.
PALVOR_API int QbUpdateFiles(DeviceRefList* devices, const char* const* files);
// Resets every listed print server and shows the results.
PALVOR_API void QbReset(DeviceRefList* devices);
// Restores the factory defaults of every listed print server, resets those
// that succeeded and shows the results.
PALVOR_API void QbFactoryDefaults(DeviceRefList* devices);
// Shows the message of a DM result code with the caller's message-box flags.
PALVOR_API void PalvorDisplayError(unsigned code, unsigned messageBoxFlags);

// The library's file version: four 16-bit parts, most significant first.
PALVOR_API const uint16_t* PalvorFileVersion(void);

#ifdef __cplusplus
}
#endif
