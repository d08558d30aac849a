/*
 * Assembles the sample catalogue as plans held in memory: one builder per product fills in its
 * versions, builds and archive entries, and sample_catalogue gathers them under sequence 1. Entry
 * contents come from small makers for property lists, shell scripts, presets, control maps and WAV
 * data. Entry lists pass through joined, which concatenates them and applies with_parent_folders
 * once. Sizes such as `installed` are fixed figures written into the plans, not measured from the
 * entries.
 */
#include "tools/testkit/sample_catalogue.hpp"

#include <cstdint>

namespace vokra_daxel_testkit {

namespace {

using vokra_daxel_index::Kind;
using Entries = std::vector<ArchiveEntry>;

// Release times, Unix seconds (UTC midnight).
constexpr std::int64_t january_2024 = 1704067200;
constexpr std::int64_t march_2024 = 1709251200;
constexpr std::int64_t may_2024 = 1714521600;
constexpr std::int64_t june_2024 = 1717200000;
constexpr std::int64_t july_2024 = 1719792000;

// Appends the lists in the order given, then applies with_parent_folders once to the whole result.
Entries joined(std::initializer_list<Entries> lists) {
    Entries all;
    for (const Entries& list : lists) all.insert(all.end(), list.begin(), list.end());
    return with_parent_folders(all);
}

// The three arguments become CFBundleIdentifier, CFBundleName and CFBundleShortVersionString, for
// example ("com.vokra.basso.clap", "Basso", "1.2.0").
std::string info_plist(std::string_view bundle_id, std::string_view name,
                       std::string_view version) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>)") +
           std::string(bundle_id) + "</string>\n  <key>CFBundleName</key><string>" +
           std::string(name) + "</string>\n  <key>CFBundleShortVersionString</key><string>" +
           std::string(version) + "</string>\n</dict>\n</plist>\n";
}

// For example, script("sampletrim 0.9.2") gives "#!/bin/sh\necho 'sampletrim 0.9.2'\n"; callers
// give such entries mode 0755.
std::string script(std::string_view says) {
    return "#!/bin/sh\necho '" + std::string(says) + "'\n";
}

// A plug-in bundle: its property list and its stand-in binary.
Entries plugin_bundle(std::string_view folder, std::string_view bundle, std::string_view bundle_id,
                      std::string_view name, std::string_view version) {
    // `folder` is joined by plain concatenation, so callers pass it with a trailing slash
    // ("Basso/"), or empty for a bundle at the archive's top.
    const std::string root = std::string(folder) + std::string(bundle);
    // The binary's text names the product, version and bundle, for example "Basso 1.2.0
    // (Basso.clap)\n", so the clap and vst3 copies and each version differ in content.
    return {file_entry(root + "/Contents/Info.plist", info_plist(bundle_id, name, version)),
            file_entry(
                root + "/Contents/MacOS/" + std::string(name),
                std::string(name) + " " + std::string(version) + " (" + std::string(bundle) + ")\n",
                0755)};
}

std::string preset(std::string_view name, int cutoff) {
    return "{\n  \"name\": \"" + std::string(name) +
           "\",\n  \"cutoff\": " + std::to_string(cutoff) + "\n}\n";
}

std::string control_map(std::string_view name) {
    return "{\n  \"plugin\": \"" + std::string(name) +
           "\",\n  \"controls\": [\"cutoff\", \"resonance\", \"drive\", \"level\"]\n}\n";
}

// A mono 16-bit WAV file of `samples` silent samples.
std::string tiny_wav(std::uint32_t samples) {
    // Writes `value` little-endian in `bytes` bytes, lowest byte first, as WAV header fields are
    // stored.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
        return out;
    };
    // Each 16-bit mono sample takes two bytes. So 64 samples give 128 data bytes, a RIFF size of
    // 36 + 128 = 164, and a 172-byte file, since the first 8 bytes aren't counted in that size.
    const std::uint32_t data = samples * 2;
    // After "fmt " come chunk length 16, format 1 (PCM), one channel, 44100 samples per second,
    // 88200 bytes per second (44100 × 2), block alignment 2 and 16 bits per sample, then the
    // zeroed samples.
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
           le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

ProductPlan basso() {
    ProductPlan product{
        .id = "com.vokra.basso",
        .name = "basso",
        .kind = Kind::Plugin,
        .category = "instrument",
        .summary =
            "A warm monophonic bass synthesizer with a drive stage, "
            "a resonant ladder filter and factory presets for sub, pluck and growl sounds."};
    // Each version has one build. Its archive holds both bundles and the common files, and its
    // three part archives are each built separately by joined; the part named std::nullopt is the
    // common one.
    const auto version = [](std::string version, std::int64_t released, std::string commit,
                            std::vector<std::string> presets) {
        // For example, "1.2.0" gives "basso/basso-1.2.0.zip" and the parts
        // "basso/basso-1.2.0-clap.zip", "-vst3.zip" and "-common.zip".
        const std::string base = "basso/basso-" + version;
        const Entries clap =
            plugin_bundle("Basso/", "Basso.clap", "com.vokra.basso.clap", "Basso", version);
        const Entries vst3 =
            plugin_bundle("Basso/", "Basso.vst3", "com.vokra.basso.vst3", "Basso", version);
        Entries common{file_entry("Basso/Basso.control-map.json", control_map("Basso"))};
        // The cutoff is raised before each use, so presets get 55, 70 and 85 in list order;
        // "Growl", found only in 1.2.0, gets 85.
        int cutoff = 40;
        for (const std::string& name : presets)
            common.push_back(file_entry("Basso/Basso.presets/" + name + ".vkpreset",
                                        preset(name, cutoff += 15)));
        return VersionPlan{
            .version = version,
            .released = released,
            .builds = {BuildPlan{
                .platform = "macos-universal",
                .archive = {base + ".zip", joined({clap, vst3, common})},
                .parts = {PartPlan{"clap", {base + "-clap.zip", joined({clap})}, 18'400'000},
                          PartPlan{"vst3", {base + "-vst3.zip", joined({vst3})}, 18'900'000},
                          PartPlan{
                              std::nullopt, {base + "-common.zip", joined({common})}, 2'300'000}},
                .formats = {"clap", "vst3"},
                .commit = std::move(commit),
                .installed = 39'600'000}}};
    };
    // Versions are pushed oldest first; 1.2.0 differs in its version texts, release time, commit
    // and its third preset.
    product.versions.push_back(
        version("1.1.0", january_2024, "4be01c7", {"Deep Sub", "Round Pluck"}));
    product.versions.push_back(
        version("1.2.0", june_2024, "9f3a2d5", {"Deep Sub", "Round Pluck", "Growl"}));
    return product;
}

ProductPlan tape_eq() {
    const std::string version = "2.0.1";
    // The bundles sit at the archive's top (empty folder) beside the control map and the presets
    // folder, unlike basso's, which sit in "Basso/".
    Entries entries =
        joined({plugin_bundle("", "Tape EQ.clap", "com.vokra.tape-eq.clap", "Tape EQ", version),
                plugin_bundle("", "Tape EQ.vst3", "com.vokra.tape-eq.vst3", "Tape EQ", version),
                {file_entry("Tape EQ.control-map.json", control_map("Tape EQ")),
                 file_entry("Tape EQ.presets/Warm Master.vkpreset", preset("Warm Master", 70)),
                 file_entry("Tape EQ.presets/Air Lift.vkpreset", preset("Air Lift", 90))}});
    // The identifier "com.vokra.vokra-tape-eq" doesn't end in the name "tape-eq", unlike basso's.
    return {.id = "com.vokra.vokra-tape-eq",
            .name = "tape-eq",
            .kind = Kind::Plugin,
            .versions = {VersionPlan{
                .version = version,
                .released = july_2024,
                .builds = {BuildPlan{.platform = "macos-universal",
                                     .archive = {"tape-eq/tape-eq-2.0.1.zip", std::move(entries)},
                                     .formats = {"clap", "vst3"},
                                     .commit = "c71e0b8",
                                     .installed = 12'800'000}}}},
            .category = "effect",
            .summary =
                "A three-band equalizer modelled on a tape machine's playback head, with gentle "
                "saturation."};
}

ProductPlan basso_sounds() {
    // All four files sit under the one top folder "Basso Sounds"; the WAVs hold 64 and 32 silent
    // samples, making them 172 and 108 bytes.
    Entries entries =
        joined({{file_entry("Basso Sounds/Read Me.txt", "Sampled sub basses for Basso.\n"),
                 file_entry("Basso Sounds/Samples/Sub C1.wav", tiny_wav(64)),
                 file_entry("Basso Sounds/Samples/Sub C2.wav", tiny_wav(32)),
                 file_entry("Basso Sounds/Kits/Night Drive.vkkit",
                            "{\n  \"samples\": [\"Sub C1.wav\", \"Sub C2.wav\"]\n}\n")}});
    // Content for any platform, in a tar.gz; `serves` names basso's identifier, which ties the two
    // products together.
    return {.id = "com.vokra.basso-sounds",
            .name = "basso-sounds",
            .kind = Kind::Content,
            .versions = {VersionPlan{
                .version = "1.0.0",
                .released = june_2024,
                .builds = {BuildPlan{
                    .platform = "any",
                    .archive = {"basso-sounds/basso-sounds-1.0.0.tar.gz", std::move(entries)},
                    .commit = "e02d9aa",
                    .installed = 1'250'000'000}}}},
            .folder = "basso-sounds",
            .serves = {"com.vokra.basso"},
            .category = "sounds",
            .summary = "Deep sampled sub basses and kits recorded for Basso."};
}

ProductPlan loop_lab() {
    const std::string version = "1.0.0";
    // The executable appears twice: at Contents/MacOS, and as "looplab" at the bundle's root, the
    // name the desktop entry's Exec line uses. Both copies are scripts with mode 0755.
    Entries entries = joined(
        {{file_entry("Loop Lab.app/Contents/Info.plist",
                     info_plist("com.vokra.loop-lab", "Loop Lab", version)),
          file_entry("Loop Lab.app/Contents/MacOS/Loop Lab", script("Loop Lab " + version), 0755),
          file_entry("Loop Lab.app/looplab", script("Loop Lab " + version), 0755),
          file_entry("Loop Lab.app/looplab.desktop",
                     "[Desktop Entry]\nType=Application\nName=Loop Lab\nExec=looplab\n"
                     "Categories=AudioVideo;Audio;\n")}});
    return {.id = "com.vokra.loop-lab",
            .name = "looplab",
            .kind = Kind::App,
            .versions = {VersionPlan{
                .version = version,
                .released = march_2024,
                .builds = {BuildPlan{.platform = "macos-universal",
                                     .archive = {"apps/looplab-1.0.0.zip", std::move(entries)},
                                     .commit = "1d8c4f0",
                                     .installed = 24'000'000}}}},
            .summary =
                "A loop sketchpad: record, slice and rearrange phrases, then drag them into your "
                "session."};
}

ProductPlan sample_trim() {
    // Unlike every other product's entries, these skip joined. So they don't pass through
    // with_parent_folders, and the archive has just these two top entries.
    Entries entries{
        file_entry("sampletrim", script("sampletrim 0.9.2"), 0755),
        file_entry("README.txt", "sampletrim trims silence from the ends of WAV files.\n")};
    return {.id = "com.vokra.sample-trim",
            .name = "sampletrim",
            .kind = Kind::Tool,
            .versions = {VersionPlan{
                .version = "0.9.2",
                .released = may_2024,
                .builds = {BuildPlan{.platform = "macos-universal",
                                     .archive = {"tools/sampletrim-0.9.2.zip", std::move(entries)},
                                     .commit = "77ab310",
                                     .installed = 350'000}}}},
            .category = "utility",
            .summary = "A command-line tool that trims silence from the ends of WAV files."};
}

ProductPlan daxel() {
    const auto version = [](std::string version, std::int64_t released, std::string commit) {
        // The bundle sits in a folder of its own: the update looks for the program's bundle by
        // name inside the archive's single top folder.
        const std::string app = "Vokra Daxel " + version + "/Vokra Daxel.app/";
        // The executable is a script printing "vokra-daxel {version}", so running an installed
        // copy shows its version.
        Entries entries =
            joined({{file_entry(app + "Contents/Info.plist",
                                info_plist("com.vokra.vokra-daxel", "Vokra Daxel", version)),
                     file_entry(app + "Contents/MacOS/vokra-daxel",
                                script("vokra-daxel " + version), 0755)}});
        return VersionPlan{.version = version,
                           .released = released,
                           .builds = {BuildPlan{.platform = "macos-universal",
                                                .archive = {"daxel/vokra-daxel-" + version + ".zip",
                                                            std::move(entries)},
                                                .commit = std::move(commit),
                                                .installed = 31'000'000}}};
    };
    // The two versions differ only where the version text appears, in release time and in commit.
    return {
        .id = "com.vokra.vokra-daxel",
        .name = "vokra-daxel",
        .kind = Kind::Daxel,
        .versions = {version("0.1.9", may_2024, "a5c3e91"), version("0.2.0", july_2024, "b80f6d2")},
        .summary = "Installs and updates Vokra plug-ins, sounds and apps."};
}

}  // namespace

// Each call builds all six plans afresh, in this fixed order.
CataloguePlan sample_catalogue() {
    return {.sequence = 1,
            .products = {basso(), tape_eq(), basso_sounds(), loop_lab(), sample_trim(), daxel()}};
}

}  // namespace vokra_daxel_testkit
