// One capture of tavdv catalog: its JSON sidecar (stream, recordings, damage summary, scenes,
// cadence segments) and contact sheet in the output folder, skipped when a sidecar of the
// capture as it is (size and modification time) is there already.
#ifndef TAVDV_TOOLS_TAVDV_CATALOG_JOB_H_
#define TAVDV_TOOLS_TAVDV_CATALOG_JOB_H_

#include <string>

namespace tavdv {

// Catalogues the capture at path into folder outDir, printing one line on standard output:
// what it found and where it is written, or that it was skipped. Returns the exit code.
int CatalogCapture(const std::string& path, const std::string& outDir);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_CATALOG_JOB_H_
