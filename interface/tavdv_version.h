/* The library's version, for C and C++ hosts alike (tavdv.h and tav_raw_dv_decode.h include
 * it; the shared library's SONAME carries the major number). A host can test it at compile
 * time: #if TAVDV_VERSION >= 10200 means 1.2.0 or later. */
#ifndef TAVDV_INTERFACE_TAVDV_VERSION_H_
#define TAVDV_INTERFACE_TAVDV_VERSION_H_

#define TAVDV_VERSION_MAJOR 0
#define TAVDV_VERSION_MINOR 1
#define TAVDV_VERSION_PATCH 0
#define TAVDV_VERSION_STRING "0.1.0"
#define TAVDV_VERSION \
  (TAVDV_VERSION_MAJOR * 10000 + TAVDV_VERSION_MINOR * 100 + TAVDV_VERSION_PATCH)

#endif /* TAVDV_INTERFACE_TAVDV_VERSION_H_ */
