// The commands that report what the program knows (status, list, formats) and the one that
// changes the chosen plug-in formats (formats W).

#include <cstdio>
#include <string>
#include <string_view>

#include "installer/cli/command_table.hpp"
#include "installer/cli/describe_outcomes.hpp"
#include "installer/cli/format_names.hpp"
#include "installer/cli/json_forms.hpp"
#include "installer/cli/plain_text.hpp"

namespace vokra_daxel {

namespace {

// The number of characters of a UTF-8 text.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    return count;
}

// The text padded with spaces to `width` characters, on the right or on the left; a longer
// text stays whole.
std::string pad_right(std::string_view text, std::size_t width) {
    std::string padded(text);
    for (std::size_t n = characters(text); n < width; ++n) padded += ' ';
    return padded;
}
std::string pad_left(std::string_view text, std::size_t width) {
    const std::size_t n = characters(text);
    return std::string(n < width ? width - n : 0, ' ') + std::string(text);
}

// Bytes as decimal megabytes with one decimal: "1.2 MB".
std::string megabytes(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1'000'000.0);
    return text;
}

std::string_view state_text(RowState state) {
    switch (state) {
        case RowState::UpToDate: return "up to date";
        case RowState::UpdateAvailable: return "update available";
        case RowState::Kept: return "kept";
        case RowState::Available: return "available";
        case RowState::Unavailable: return "unavailable";
    }
    return "unavailable";
}

CommandResult status(const Invocation& call) {
    TRY_ASSIGN(const Status status, call.engine.status());
    std::string text =
        "Vokra Daxel " + std::string(status.version) + " on " + std::string(status.platform) + "\n";
    text +=
        "service: " + plain(call.service) + (status.index.online ? " (online)\n" : " (offline)\n");
    text += "formats: " + format_names(status.formats) + "\n";
    text += "installed: " + std::to_string(status.installed.size()) + "\n";
    for (const auto& [id, record] : status.installed)
        text += "  " + plain(short_name(id)) + " " + plain(record.version) +
                (record.kept ? " (kept)" : "") + "\n";
    return Answer{status_json(status, call.service), std::move(text)};
}

CommandResult list(const Invocation& call) {
    TRY(call.engine.need_index());
    // Only the form that is printed is made, and the JSON form row by row as each row is made,
    // as one text: an index may list hundreds of thousands of products, and their rows held
    // beside their JSON would take about as much memory again.
    if (call.json && call.engine.index) {
        const auto& products = call.engine.index->products;
        RowsDocument document;
        for (const auto& product : products)
            if (const auto row = call.engine.row_of(product)) document.add(*row);
        return Answer{.value = {}, .text = {}, .printed_value = std::move(document).finish()};
    }
    TRY_ASSIGN(const std::vector<Row> rows, call.engine.rows());
    std::string text;
    for (const Row& row : rows) {
        text += pad_right(plain(row.name), 24) + " " +
                pad_right(plain(row.installed.value_or("-")), 10) + " " +
                pad_right(plain(row.newest.value_or("-")), 10) + " " +
                pad_left(row.disk ? megabytes(*row.disk) : "-", 10) + "  " +
                std::string(state_text(row.state)) + "\n";
    }
    if (rows.empty()) text = "the index lists nothing yet\n";
    return Answer{.value = {}, .text = std::move(text)};
}

CommandResult show_formats(const Invocation& call) {
    const std::vector<Format> formats = call.engine.formats_in_effect();
    return Answer{{{"formats", formats_json(formats)}}, "formats: " + format_names(formats) + "\n"};
}

CommandResult choose_formats(const Invocation& call) {
    const auto chosen = Format::parse(call.words.at(1));
    if (!chosen) return usage_error();
    if (call.engine.adds_format(*chosen)) TRY(call.engine.need_index());
    TRY_ASSIGN(const std::vector<Outcome> done, call.engine.set_formats(*chosen));
    std::string text = "formats: " + format_names(*chosen) + "\n";
    if (!done.empty()) text += describe_outcomes(done);
    return Answer{{{"formats", formats_json(*chosen)}, {"done", outcomes_json(done)}},
                  std::move(text)};
}

}  // namespace

std::vector<CommandEntry> status_commands() {
    return {
        {.pattern = {"status"}, .run = status},
        {.pattern = {"list"}, .run = list},
        {.pattern = {"formats"}, .run = show_formats},
        {.pattern = {"formats", ""}, .run = choose_formats},
    };
}

}  // namespace vokra_daxel
