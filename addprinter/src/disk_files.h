// Driver files from the Windows CD or the Windows 2000 driver cache.
#pragma once
// The members live in CPrinterDriverInfo (quenlin.h).
