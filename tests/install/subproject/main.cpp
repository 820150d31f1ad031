/*
 * Prints the user name that FirstUser finds in a fixed text.
 */
#include <cstdio>

#include "mail.h"

int main() {
  std::printf("%s\n", FirstUser("mail bob@example now").c_str());
  return 0;
}
