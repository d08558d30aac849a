// The JSON forms of records in the command line's answers.

#include "installer/cli/json_forms.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

using vokra_daxel_index::Kind;
using vokra_daxel_protocol::feedback::Posted;
using vokra_daxel_protocol::feedback::TesterThread;

TEST(JsonFormsTest, RecordsBecomeJsonValues) {
    const Row available{"com.vokra.a", "a",   Kind::Content,       std::nullopt,
                        false,         "1.0", RowState::Available, std::nullopt};
    EXPECT_EQ(
        row_json(available).dump(),
        R"({"disk":null,"id":"com.vokra.a","installed":null,"kept":false,"kind":"content","name":"a","newest":"1.0","state":"available"})");
    const Row kept{"com.vokra.b", "b", Kind::App, "2.0", true, std::nullopt, RowState::Kept, 42};
    EXPECT_EQ(
        row_json(kept).dump(),
        R"({"disk":42,"id":"com.vokra.b","installed":"2.0","kept":true,"kind":"app","name":"b","newest":null,"state":"kept"})");

    const std::pair<RowState, const char*> states[] = {
        {RowState::UpToDate, "\"up_to_date\""},
        {RowState::UpdateAvailable, "\"update_available\""},
        {RowState::Kept, "\"kept\""},
        {RowState::Available, "\"available\""},
        {RowState::Unavailable, "\"unavailable\""}};
    for (const auto& [state, text] : states) {
        Row row = available;
        row.state = state;
        EXPECT_EQ(row_json(row).at("state").dump(), text);
    }

    EXPECT_EQ(problem_json(Problem{"sound", "a driver", true, std::nullopt}).dump(),
              R"({"effect":"sound","install":null,"required":true,"what":"a driver"})");
    EXPECT_EQ(outcome_json(Outcome{"com.vokra.a", "a", std::nullopt, "1.0"}).dump(),
              R"({"from":null,"id":"com.vokra.a","name":"a","to":"1.0"})");
    EXPECT_EQ(formats_json({Format::Vst3}).dump(), R"(["vst3"])");
}

TEST(JsonFormsTest, InstalledValueHasTheStateFilesKeys) {
    const Installed product{"1.2.0", true, {"/a", "/b\xff"}};
    EXPECT_EQ(installed_json(product).dump(), R"({"kept":true,"paths":["/a","/b)"
                                              "\xEF\xBF\xBD"
                                              R"("],"version":"1.2.0"})");
}

TEST(JsonFormsTest, FeedbackMembersPrintInByteOrderOfTheirNames) {
    EXPECT_EQ(posted_json(Posted{7, 42}).dump(), R"({"message":42,"thread":7})");

    TesterThread thread{3,
                        "daxel",
                        1700000000,
                        true,
                        {{10, 1700000001, false, "Hello"}, {11, 1700000002, true, "Hi back"}}};
    EXPECT_EQ(thread_json(thread).dump(),
              R"({"about":"daxel","created":1700000000,"id":3,"messages":[)"
              R"({"at":1700000001,"from_vokra":false,"id":10,"text":"Hello"},)"
              R"({"at":1700000002,"from_vokra":true,"id":11,"text":"Hi back"}],"read":true})");

    EXPECT_EQ(thread_json(TesterThread{1, "", 0, false, {}}).dump(),
              R"({"about":"","created":0,"id":1,"messages":[],"read":false})");
}

}  // namespace
}  // namespace vokra_daxel
