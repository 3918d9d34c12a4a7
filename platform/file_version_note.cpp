// The version resource of a library of the suite. Linux libraries have no
// resource section, so each shared library carries its fixed file version
// as an ELF note, which the loader maps with the library's program headers:
// owner "Brelloc", type 1, and as its data the fixed file information record
// of a version resource (signature 0xFEEF04BD, structure version 1.0, file
// and product version as two 32-bit halves each, flags mask and flags, file
// system, type "library" and subtype, date), all little-endian. A program
// reads it from the loaded library, with no file access and no search
// through the library's bytes.
#include "platform/file_version.h"

#define BRELLOC_NOTE_STR2(x) #x
#define BRELLOC_NOTE_STR(x) BRELLOC_NOTE_STR2(x)
#define BRELLOC_NOTE_MS(a, b, c, d) (((a) << 16) | (b))
#define BRELLOC_NOTE_LS(a, b, c, d) (((c) << 16) | (d))
#define BRELLOC_NOTE_APPLY(m, args) m args
#define BRELLOC_NOTE_HIGH BRELLOC_NOTE_STR(BRELLOC_NOTE_APPLY(BRELLOC_NOTE_MS, (BRELLOC_FILE_VERSION_PARTS)))
#define BRELLOC_NOTE_LOW BRELLOC_NOTE_STR(BRELLOC_NOTE_APPLY(BRELLOC_NOTE_LS, (BRELLOC_FILE_VERSION_PARTS)))

asm(".pushsection .note.brelloc.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 8\n"   // owner's length, with its terminator
    ".long 52\n"  // the record's length
    ".long 1\n"   // the file version
    ".asciz \"Brelloc\"\n"
    ".balign 4\n"
    ".long 0xFEEF04BD, 0x00010000\n"
    ".long " BRELLOC_NOTE_HIGH ", " BRELLOC_NOTE_LOW "\n"  // file version
    ".long " BRELLOC_NOTE_HIGH ", " BRELLOC_NOTE_LOW "\n"  // product version
    ".long 0x3F, 0, 0, 2, 0, 0, 0\n"
    ".balign 4\n"
    ".popsection\n");
