// A library whose version resource holds no fixed file information: the
// suite's note, but with a record of another signature.
asm(".pushsection .note.brelloc.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 8, 52, 1\n"
    ".asciz \"Brelloc\"\n"
    ".balign 4\n"
    ".long 0x12345678, 0x00010000, 0x00050006, 0x00070008, 0, 0, 0x3F, 0, 0, 2, 0, 0, 0\n"
    ".popsection\n");
