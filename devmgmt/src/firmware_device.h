// The firmware exports' operations on a device object: the update file check
// of the model's family, the update procedure of the family, and the version
// query of an update file.
#pragma once

#include <cstdint>

#include "kestrad.h"

namespace kestrad {

class CDMBrelloc;

namespace firmware {

int validate_update_file(CDMBrelloc& device, const char* file);
int update_brelloc(CDMBrelloc& device, const char* file, DMUpdateProgressProc proc, void* context,
                   uint32_t message, DMUpdateProgress* progress);
int update_file_get_info(const char* file, DMUpdateFileInfo* info);

}  // namespace firmware
}  // namespace kestrad
