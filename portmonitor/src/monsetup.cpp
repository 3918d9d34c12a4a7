// monsetup: runs the port monitor's setup wizard.
#include "feskol.h"

int main() {
  FeskolInstall(0);
  return 0;
}
