// tolvane: the start screen of the product CD.
#include "autorun.h"

int main() { return tolvane::run_autorun(tolvane::program_folder()); }
