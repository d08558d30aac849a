/*
 * Draws the main screen: it narrows and orders the cards, then shows the problems block, the count
 * line and each non-empty group, either framed as a list or as a grid of framed cards. Both
 * layouts skip laying out rows that are out of sight once their height is known. The grid keeps
 * row heights in the App's row_heights map, keyed by the row. The list keeps each row's height in
 * ImGui's per-window state storage. When a grid row measures taller than the height it was laid
 * out at, the frame is discarded so the next pass uses the new height. The toolbar and problem
 * helpers build on vokra_ui's Row, frame and label primitives.
 */
#include "installer/gui/main_list.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <imgui_internal.h>

#include "installer/gui/cards.hpp"
#include "ui/frame_driver.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;

// card_grid compares a measured row height with the stored one against this tolerance, so float
// jitter under half a point neither discards nor repaints a frame.
constexpr float settle = 0.5f;  // heights closer than this are the same

// Ends the region's available width at a screen x until the scope ends.
class RegionEnd {
public:
    // Saves both right edges before narrowing them. ImGui widgets that size themselves to the
    // available width read WorkRect and ContentRegionRect, so a card laid out inside sees only its
    // cell's width.
    explicit RegionEnd(float max_x) : window_(ImGui::GetCurrentWindow()) {
        work_max_x_ = window_->WorkRect.Max.x;
        content_max_x_ = window_->ContentRegionRect.Max.x;
        window_->WorkRect.Max.x = max_x;
        window_->ContentRegionRect.Max.x = max_x;
    }
    // Puts back the edges saved by the constructor, on the window that was current then, even if
    // another window has become current since.
    ~RegionEnd() {
        window_->WorkRect.Max.x = work_max_x_;
        window_->ContentRegionRect.Max.x = content_max_x_;
    }
    // Copies are deleted so that each saved pair of edges is restored once, by the scope that
    // saved it.
    RegionEnd(const RegionEnd&) = delete;
    RegionEnd& operator=(const RegionEnd&) = delete;

private:
    // The window current at construction; the destructor writes to it through this raw pointer, so
    // the scope must end before that window goes away.
    ImGuiWindow* window_;
    // The original WorkRect right edge, restored on scope end.
    float work_max_x_;
    // The original ContentRegionRect right edge, restored on scope end.
    float content_max_x_;
};

// A frame whose margins lie inside a 1-point outline.
FrameLook outlined(Margins margins, float rounding, Rgba fill, Rgba outline) {
    // Each margin grows by the outline width so content keeps the requested margin inside the
    // line; for example, Margins::same(16) becomes 17 on every side.
    constexpr float width = 1.0f;
    return FrameLook{Margins{margins.left + width, margins.right + width, margins.top + width,
                             margins.bottom + width},
                     rounding, fill, outline, width};
}

// One framed card of the grid at its cell's width; its natural content height.
float card_cell(App& app, const Palette& palette, const Card& card, float width, float row_height) {
    // Scopes ImGui ids by the card's id bytes, so widgets with the same labels in different cards
    // get distinct ids; the begin/end form needs no terminating NUL.
    ImGui::PushID(card.id.data(), card.id.data() + card.id.size());
    float natural = 0;
    {
        // The cell's region ends at the cursor's x plus the cell width, and is restored when this
        // inner block closes, before PopID.
        const RegionEnd cell(ImGui::GetCursorScreenPos().x + width);
        // show_card gets the row's shared height so the card can fill it; the natural height it
        // returns is what card_grid measures to size the row.
        frame(outlined(Margins::same(16), 8, palette.surface, palette.border),
              [&] { natural = show_card(app, palette, card, width, row_height); });
    }
    ImGui::PopID();
    return natural;
}

// The problems block: a frame outlined in the colour of the most serious problem.
void problems_block(App& app, const Palette& palette) {
    // A single required problem is enough to choose the warning colour and the "missing" title;
    // otherwise the weaker text colour and the milder title are used.
    const bool required = std::any_of(app.problems.begin(), app.problems.end(),
                                      [](const Problem& problem) { return problem.required; });
    const Rgba colour = required ? palette.warning : palette.text_weak;
    const std::string_view title = required ? "Something is missing on this computer"
                                            : "A few things will work less well on this computer";
    frame(outlined(Margins::same(14), 8, palette.surface, colour),
          [&] { show_problems(title, colour, app.problems, palette); });
    vertical_space(12);
}

// The height a list row took when it was last drawn, kept in the window's storage.
ImGuiID list_row_height_key(const Card& card) {
    // The key depends only on the card's id and not on the ID stack, so a card finds its stored
    // height in whichever group it is drawn.
    return ImHashStr("list row height", 0, ImHashStr(card.id.c_str()));
}

}  // namespace

void show_main_list(App& app, const Palette& palette, const std::vector<Card>& cards) {
    // The shown refs are searched, then ordered by app.sort, then narrowed by app.filter.
    const std::string needle = search_needle(app.search);
    CardRefs shown = search_cards(cards, needle);
    order_cards(shown, app.sort);
    filter_cards(shown, app.filter);

    if (!app.problems.empty()) problems_block(app, palette);
    // count_line is given every card, not the shown ones, so the count does not change with the
    // search or the filter.
    label(caps_text(count_line(cards), palette.text_weak));
    vertical_space(10);

    for (std::size_t group = 0; group < group_count; ++group) {
        const CardRefs members = group_cards(shown, group);
        // A group with no shown member gets no header and no space.
        if (members.empty()) continue;
        label(caps_text(std::string(group_name(group)) + " · " + std::to_string(members.size()),
                        palette.text_weak));
        vertical_space(6);
        // Scopes ids per group, so the widgets of one group's layout don't collide with another's.
        ImGui::PushID(static_cast<int>(group));
        // Layout 0 is the list (the toolbar's "List" sets it); any other value draws the grid.
        if (app.layout == 0) {
            frame(outlined(Margins::symmetric(14, 8), 8, palette.surface, palette.border),
                  [&] { card_list(members, app, palette); });
            vertical_space(12);
        } else {
            card_grid(app, palette, members);
        }
        ImGui::PopID();
        vertical_space(8);
    }
    // Shown only when the search and filter leave nothing; the problems block and count line are
    // still drawn above it.
    if (shown.empty()) label(styled_text("Nothing to show here.", BODY, palette.text_weak));
}

void card_grid(App& app, const Palette& palette, const CardRefs& cards) {
    const float available = ImGui::GetContentRegionAvail().x;
    // grid_columns decides how many cards fit across and each cell's width for the available
    // width.
    const GridColumns columns = grid_columns(available);
    // Width of a full row: the cards across plus the gaps between them. For example, with 4
    // columns but only 2 cards, it is 2 × width + 1 × grid_gap.
    const float row_width =
        columns.width * static_cast<float>(std::min(columns.count, cards.size())) +
        grid_gap * static_cast<float>(std::min(columns.count, cards.size()) - 1);
    // Each pass lays out one row of up to columns.count cards; the last row may be shorter.
    for (std::size_t first = 0; first < cards.size(); first += columns.count) {
        const std::span<const Card* const> row(cards.data() + first,
                                               std::min(columns.count, cards.size() - first));
        const std::string key = row_key(row);
        const auto stored = app.row_heights.find(key);
        // The map stores raw measurements, so values under least_row_height are raised to it here;
        // a row never stored starts at least_row_height.
        const float height = stored != app.row_heights.end()
                                 ? std::max(stored->second, least_row_height)
                                 : least_row_height;
        // The space the row reserves: its content height plus a fixed 34 points.
        const float cell_height = height + 34;
        const ImVec2 origin = ImGui::GetCursorScreenPos();

        // A row out of sight whose height is known takes its place without being laid out.
        if (stored != app.row_heights.end() &&
            !ImGui::IsRectVisible(origin, ImVec2(origin.x + row_width, origin.y + cell_height))) {
            ImGui::Dummy(ImVec2(row_width, cell_height));
            vertical_space(grid_gap);
            continue;
        }

        float measured = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Every cell starts at the row's top, at its column's x; BeginGroup/EndGroup make each
            // cell one item.
            ImGui::SetCursorScreenPos(
                ImVec2(origin.x + static_cast<float>(i) * (columns.width + grid_gap), origin.y));
            ImGui::BeginGroup();
            // measured ends as the tallest natural height among the row's cards.
            measured = std::max(measured, card_cell(app, palette, *row[i], columns.width, height));
            ImGui::EndGroup();
        }
        // Returning to the origin and placing one Dummy makes the row advance the layout by
        // cell_height, whatever the cells themselves took.
        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(row_width, cell_height));

        // A row that outgrows the height it was laid out at discards the frame, so it is never
        // shown clipped. For example, height 120 and measured 140 discards, and the next pass
        // reads 140.
        if (measured > height + settle) {
            request_discard("a card row grows to its content");
        } else if (std::fabs(std::max(measured, least_row_height) - height) > settle) {
            request_repaint(0);
        }
        // The raw measurement is stored; the clamp to least_row_height happens on read.
        app.row_heights.insert_or_assign(key, measured);
        vertical_space(grid_gap);
    }
}

void card_list(const CardRefs& cards, App& app, const Palette& palette) {
    const float width = ImGui::GetContentRegionAvail().x;
    // The current window's storage persists across frames; list_row_height_key's ids index it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const Card& card = *cards[i];
        // A line between two rows, taking no space beyond the spacing between items.
        if (i > 0) separator_line(palette, width);
        const ImGuiID key = list_row_height_key(card);
        // −1 marks a card never measured, since a real height is never negative.
        const float known = storage->GetFloat(key, -1);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        // A row out of sight whose height is known takes its place without being laid out.
        if (known >= 0 &&
            !ImGui::IsRectVisible(origin, ImVec2(origin.x + width, origin.y + known))) {
            // A Dummy of the known height keeps the scroll extent and the rows below in place.
            ImGui::Dummy(ImVec2(width, known));
            continue;
        }
        ImGui::PushID(card.id.data(), card.id.data() + card.id.size());
        ImGui::BeginGroup();
        list_row(app, palette, card);
        ImGui::EndGroup();
        ImGui::PopID();
        // After EndGroup the group is the last item (PopID doesn't change that), so this records
        // the row's height each time it is laid out.
        storage->SetFloat(key, ImGui::GetItemRectSize().y);
    }
}

void show_problems(std::string_view title, Rgba colour, const std::vector<Problem>& problems,
                   const Palette& palette) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Rows inside the block are 6 points apart; the push and the pop must stay paired around the
    // group.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 6));
    ImGui::BeginGroup();
    // The block takes the region's full width.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    label(styled_text(title, HEADING, colour));
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& problem = problems[i];
        // Each line reads "{effect}: {what} is missing."
        label(
            styled_text(problem.effect + ": " + problem.what + " is missing.", BODY, palette.text));
        if (problem.install) {
            // Every button is labelled "Copy", so the problem's index keeps their ids apart.
            ImGui::PushID(static_cast<int>(i));
            copy_button(*problem.install, palette);
            ImGui::PopID();
        }
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void copy_button(const std::string& command, const Palette& palette) {
    // The Row places the command and the button side by side; row.item() is called before each of
    // them.
    vokra_ui::Row row("copy");
    row.item();
    {
        // The monospace font lasts until this block closes; the text colour push is paired with
        // its pop.
        const FontScope font(TextStyle::Monospace);
        ImGui::PushStyleColor(ImGuiCol_Text, palette.text_weak.packed());
        ImGui::TextUnformatted(command.data(), command.data() + command.size());
        ImGui::PopStyleColor();
    }
    row.item();
    // SetClipboardText needs a NUL-terminated string, hence c_str().
    if (button(styled_text("Copy", SMALL, palette.text))) ImGui::SetClipboardText(command.c_str());
}

void sort_options(std::uint8_t& sort, const Palette& palette) {
    // Choosing an entry sets the sort; choosing the current one leaves it as it is.
    if (selectable_entry(styled_text("Name (A–Z)", BODY, palette.text), sort == sort_by_name))
        sort = sort_by_name;
    if (selectable_entry(styled_text("Recently updated", BODY, palette.text),
                         sort == sort_recently_updated))
        sort = sort_recently_updated;
}

void show_toolbar(bool busy, std::string& search, std::uint8_t& filter, std::uint8_t& sort,
                  std::uint8_t& layout, bool& settings_open, const Palette& palette,
                  float search_width, bool stacked) {
    // The top bar gives the toolbar one item of its right-to-left row, which it places by the
    // item's width: so the controls are laid out here from the left, in the reverse of their
    // order from the right edge, and the row measures what they take.
    const auto text = [&](std::string_view words) {
        return styled_text(words, BODY, palette.text);
    };
    // The three filter buttons; each sets the filter value that its highlight reflects.
    const auto filters = [&](vokra_ui::Row& row) {
        row.item();
        if (selectable_button(text("All"), filter == filter_all)) filter = filter_all;
        row.item();
        if (selectable_button(text("Installed"), filter == filter_installed))
            filter = filter_installed;
        row.item();
        if (selectable_button(text("Not installed"), filter == filter_not_installed))
            filter = filter_not_installed;
    };
    // The "Sort" label and box, the search field, the layout buttons, a 12-point space and
    // "Settings", in the order the row places them.
    const auto the_rest = [&](vokra_ui::Row& row) {
        row.item();
        label(caps_text("Sort", palette.text_weak));
        row.item();
        {
            const StyledText name = text("Name (A–Z)");
            const StyledText recent = text("Recently updated");
            // Fits the longer of the two entries plus frame padding on both sides; the added frame
            // height makes room for the combo's square arrow.
            const float width = std::max(text_size(name).x, text_size(recent).x) +
                                ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFrameHeight();
            // The preview shows "Recently updated" only for that value; any other sort value shows
            // "Name (A–Z)".
            if (begin_combo("sort", sort == sort_recently_updated ? recent : name, width)) {
                sort_options(sort, palette);
                end_combo();
            }
        }
        row.item();
        text_field("search", search, "Search", search_width);
        row.item();
        // The "Cards" button sets layout 1, which is the grid.
        if (selectable_button(text("Cards"), layout == 1)) layout = 1;
        row.item();
        if (selectable_button(text("List"), layout == 0)) layout = 0;
        row.space(12);
        row.item();
        {
            // While busy, "Settings" can't be clicked; otherwise each click toggles settings_open.
            const Disabled disabled(busy);
            if (selectable_button(text("Settings"), settings_open))
                settings_open = !settings_open;
        }
    };
    // Stacked: two Rows inside one group, so the top bar still sees a single item.
    if (stacked) {
        ImGui::BeginGroup();
        {
            vokra_ui::Row row("toolbar filters");
            filters(row);
        }
        {
            vokra_ui::Row row("toolbar items");
            the_rest(row);
        }
        ImGui::EndGroup();
        return;
    }
    // Side by side: one Row, with 12 points between the filters and the rest.
    vokra_ui::Row row("toolbar items");
    filters(row);
    row.space(12);
    the_rest(row);
}

}  // namespace vokra_daxel::gui
