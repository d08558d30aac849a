/*
 * Builds small product plans for engine tests: plugin_plan makes one plug-in version per given
 * text, each with a zip build of its own, and content_plan starts from single_product and then
 * sets the folder and the served identifiers.
 */
#include "tools/testkit/product_plans.hpp"

#include "tools/testkit/engine_fixture.hpp"

namespace vokra_daxel::testing {

kit::ProductPlan plugin_plan(const std::string& short_id, const std::string& bundle,
                             const std::vector<std::string>& versions) {
    kit::ProductPlan plan{
        .id = "com.vokra." + short_id, .name = short_id, .kind = idx::Kind::Plugin};
    // For example, short_id "basso", bundle "Basso" and versions {"1.0", "1.1"} give the archives
    // "basso-1.0.zip" and "basso-1.1.zip", and the first holds "Basso.clap/binary" with the text
    // "clap 1.0".
    for (const std::string& version : versions) {
        const std::vector<kit::ArchiveEntry> entries{
            kit::file_entry(bundle + ".clap/binary", "clap " + version),
            kit::file_entry(bundle + ".vst3/binary", "vst3 " + version),
            kit::file_entry(bundle + ".control-map.json", "{}"),
            kit::file_entry(bundle + ".presets/Init.vkpreset", version)};
        plan.versions.push_back(kit::VersionPlan{
            .version = version,
            .builds = {kit::BuildPlan{.archive = {short_id + "-" + version + ".zip",
                                                  kit::with_parent_folders(entries)}}}});
    }
    return plan;
}

kit::ProductPlan content_plan(const std::string& short_id, std::vector<std::string> serves) {
    kit::ProductPlan plan = single_product(
        "com.vokra." + short_id, short_id, idx::Kind::Content, "1.0", short_id + "-1.0.tar.gz",
        {kit::file_entry("Sounds/one.wav", short_id), kit::file_entry("Sounds/kits/a.kit", "a")});
    // These are set after single_product returns, so they replace whatever it put in these two
    // fields.
    plan.folder = short_id;
    plan.serves = std::move(serves);
    return plan;
}

}  // namespace vokra_daxel::testing
