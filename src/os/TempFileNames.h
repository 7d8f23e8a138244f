// Names for files of the moment in the temporary folder.
#pragma once

#include <string>

namespace quelvano {

// directory (or TempDirectory()) + prefix (or ProgramName()) + local time as
// yyyy_mm_dd_hh_nn_ss_zzz + extension (".tmp" when empty), redrawn while a file
// of that name exists.
std::string UniqueTempFileName(const std::string& directory, const std::string& prefix,
                               const std::string& extension);

}  // namespace quelvano
