#pragma once
// The sample catalogue: what the sample service serves, the demo installs from, and what engine
// and command-line tests can use whole. Sequence 1; every archive a few kilobytes.
//
//   com.vokra.basso          "basso"         plugin  instrument  1.1.0, 1.2.0 (macos-universal)
//       parts "clap", "vst3" and a common part (presets, control map), each wrapped in "Basso/";
//       the build's own archive holds all three
//   com.vokra.vokra-tape-eq  "tape-eq"       plugin  effect      2.0.1: one archive with
//       "Tape EQ.clap", "Tape EQ.vst3", "Tape EQ.control-map.json", "Tape EQ.presets"
//   com.vokra.basso-sounds   "basso-sounds"  content, folder "basso-sounds", serves basso,
//       1.0.0 for "any", a tar.gz with one top folder "Basso Sounds"
//   com.vokra.loop-lab       "looplab"       app     1.0.0: "Loop Lab.app" holding an executable
//       "looplab" and the launcher entry "looplab.desktop"
//   com.vokra.sample-trim    "sampletrim"    tool    0.9.2: two top entries, an executable
//       "sampletrim" and "README.txt"
//   com.vokra.vokra-daxel    "vokra-daxel"   daxel   0.1.9, 0.2.0: "Vokra Daxel {v}/Vokra
//   Daxel.app"
//       with "Contents/MacOS/vokra-daxel", a shell script printing "vokra-daxel {v}"

#include "tools/testkit/catalogue.hpp"

namespace vokra_daxel_testkit {

// The plan of the sample catalogue; build it with build_catalogue.
CataloguePlan sample_catalogue();

}  // namespace vokra_daxel_testkit
