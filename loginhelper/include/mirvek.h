// mirvek: the directory login library for programs outside the suite. It
// tells whether a connection of the NetWare client is authenticated to the
// directory and remembers that connection's server, volume, tree, name
// context and user; shows the client's login dialog; and keeps a verified
// tree, user and password in a record file of its own.
//
// Three builds of one source: mirvek (Windows NT client, login library
// "lgnwnt32"), mirvek9x (Windows 9x client, "LGNW9532", whose connection
// exports carry the suffix 9X) and mirvekscan (no AskforLogin; its
// CheckAnyConnection walks the connections to the first directory login).
//
// The record file: records of 2048 16-bit little-endian words (4096 bytes),
// one entry a record. A bare file name is kept in the caller's user folder
// under the system root ($BRELLOC_ROOT/users/<user>/, mode 0700); a Windows
// path ("C:\\Shared\\login.dat", "Data\\login.dat") names that file, as
// platform::paths maps it (C: is the system root), in a folder that must
// exist. A new file is created with mode 0600; an existing one keeps its
// mode. A record that does not decode is skipped. The entry is scrambled, not
// encrypted: the scrambling hides the text from a casual look and is NO
// PROTECTION against anyone who can read the file. The file's mode is.
//
// The caller owns every buffer: path 107 bytes, tree and context 52, user
// 256 for GetServerInfo; 109 bytes (108 characters and the terminator) each
// for GetMuddyFile. The name given to AskforLogin is at most 32 characters.
#pragma once

#include <stdint.h>

#define MIRVEK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// 0 no usable connection or a call failed; 1 authenticated to the directory;
// 2 not authenticated; 3 server major version below 4. The scan position
// starts at 0 and is advanced by the call.
MIRVEK_API int32_t CheckAnyConnection(uint32_t* scanPosition);
// path receives "\\server\volume\"; always 0.
MIRVEK_API int32_t GetServerInfo(char* path, char* tree, char* context, char* user);
// 0 when the directory rejects the credentials, a value is unfit for the
// record (too long, or holding the record's delimiters) or the record could
// not be written; else 1.
MIRVEK_API int32_t CreateMuddyFile(const char* file, const char* tree, const char* user,
                                   const char* password);
// 1 when an entry for the tree was found and read, else 0.
MIRVEK_API int32_t GetMuddyFile(const char* file, char* tree, char* user, char* password);
// The login dialog's result; -1 when the client's login library or its
// dialog cannot be found.
MIRVEK_API int32_t AskforLogin(const char* name);

// The Windows 9x build's names of the same functions.
MIRVEK_API int32_t CheckAnyConnection9X(uint32_t* scanPosition);
MIRVEK_API int32_t GetServerInfo9X(char* path, char* tree, char* context, char* user);
MIRVEK_API int32_t AskforLogin9X(const char* name);

#ifdef __cplusplus
}
#endif
