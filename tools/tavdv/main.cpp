// tavdv: inspect DV files, export frames and audio, find scenes.
#include <cstdio>

#include "tav_raw_dv_decode.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavdv COMMAND FILE ...\n");
    return 2;
  }
  return 0;
}
