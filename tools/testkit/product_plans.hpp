#pragma once
// Small catalogue plans for the engine's tests of installed products: plug-ins with both bundles
// and content that serves them, each version in an archive of its own.

#include <string>
#include <vector>

#include "tools/testkit/catalogue.hpp"

namespace vokra_daxel::testing {

// A plug-in "com.vokra.{short_id}" named short_id with one version per text, each in
// "{short_id}-{version}.zip" holding "{bundle}.clap", "{bundle}.vst3", a control map and presets,
// every file saying the version.
vokra_daxel_testkit::ProductPlan plugin_plan(const std::string& short_id, const std::string& bundle,
                                             const std::vector<std::string>& versions);

// Content "com.vokra.{short_id}" named short_id, in the folder of that name, serving the
// identifiers, with one version "1.0" whose archive holds two files.
vokra_daxel_testkit::ProductPlan content_plan(const std::string& short_id,
                                              std::vector<std::string> serves);

}  // namespace vokra_daxel::testing
