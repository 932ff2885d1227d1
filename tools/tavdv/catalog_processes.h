// The catalogue's captures side by side: each capture's job in a process of its own (the tool
// run again as "tavdv catalog CAPTURE -o OUTDIR --jobs 1").
#ifndef TAVDV_TOOLS_TAVDV_CATALOG_PROCESSES_H_
#define TAVDV_TOOLS_TAVDV_CATALOG_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tavdv {

// At most `jobs` at once; returns the worst exit code.
int RunInProcesses(const std::vector<std::string>& captures, const std::string& outDir,
                   uint32_t jobs);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_CATALOG_PROCESSES_H_
