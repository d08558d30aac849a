#pragma once
// The shared test helpers for temporary folders and whole files, under the names these tests use.

#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::testing {

using vokra_daxel_testkit::file_text;
using vokra_daxel_testkit::TempFolder;
using vokra_daxel_testkit::write_file;

}  // namespace vokra_daxel::testing
