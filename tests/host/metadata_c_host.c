/* A C99 host of the frame metadata reader: only its public header, linked with the shared
 * library. Reads the first frame of the file given and prints its recorded timecode and date;
 * then checks the refusals of a null record and a short buffer. */
#include <stdio.h>
#include <stdlib.h>

#include <tavdv/tavdv_metadata.h>

int main(int argc, char** argv) {
  static unsigned char frame[144000];
  tavdv_frame_metadata meta;
  FILE* file;
  size_t got;
  uint32_t rc;
  if (argc < 2) return 2;
  file = fopen(argv[1], "rb");
  if (file == NULL) return 2;
  got = fread(frame, 1, sizeof frame, file);
  fclose(file);
  rc = tavdv_read_frame_metadata(frame, got, &meta);
  if (rc != TAVDV_METADATA_OK) {
    printf("read failed: 0x%x\n", (unsigned)rc);
    return 1;
  }
  printf("timecode %02u:%02u:%02u%c%02u, recorded %04u-%02u-%02u %02u:%02u:%02u\n",
         meta.timecode.hours, meta.timecode.minutes, meta.timecode.seconds,
         meta.timecode.drop_frame ? ';' : ':', meta.timecode.frames, meta.recorded.year,
         meta.recorded.month, meta.recorded.day, meta.recorded.hours, meta.recorded.minutes,
         meta.recorded.seconds);
  if (tavdv_read_frame_metadata(frame, got, NULL) != TAVDV_METADATA_E_INVALID_ARGUMENT) return 1;
  if (tavdv_read_frame_metadata(frame, 1000, &meta) != TAVDV_METADATA_E_SHORT_FRAME) return 1;
  return 0;
}
