/*
 * Draws product cards with Dear ImGui in two layouts: show_card as a tall card in a grid and
 * list_row as one line of a list. Both layouts share the pieces here: the name row drawn by hand
 * so that "Vokra " and the name wrap as one text, the state pill, the main action button, the "…"
 * menu, and the removal question. That question replaces the buttons while app.pending_removal
 * holds the card's identifier. A click either sends a command through send_command or sets or
 * clears pending_removal, which later frames read. list_row keeps its actions' measured width in
 * ImGui state storage and discards the frame when that width changes, so the name column fits on
 * the next pass.
 */
#include "installer/gui/cards.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui_internal.h>

#include "installer/gui/open_app.hpp"
#include "installer/gui/product_icons.hpp"
#include "ui/date_size.hpp"
#include "ui/frame_driver.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;
namespace idx = vokra_daxel_index;

// The height of both the action and the menu button; show_card reserves it below the text.
constexpr float button_height = 32;
constexpr float menu_button_width = 36;
constexpr float button_gap = 8;              // between the main button and the menu button
// Floor of the list row's name column, however narrow the row.
constexpr float least_column_width = 60;     // a list row's name and meta line
// Room left to the name column when the removal question takes the actions' place in a list row.
constexpr float least_confirm_column = 160;  // the same beside a removal's confirmation

// Replaces the vertical spacing between items until the scope ends.
class ItemSpacingY {
public:
    // The push here and the pop in the destructor keep ImGui's style stack balanced on every way
    // out of the scope; copies are deleted so that no copy pops a second time.
    explicit ItemSpacingY(float y) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, y));
    }
    ~ItemSpacingY() { ImGui::PopStyleVar(); }
    ItemSpacingY(const ItemSpacingY&) = delete;
    ItemSpacingY& operator=(const ItemSpacingY&) = delete;
};

// Empty parts are skipped, so no separator doubles or leads: {"App", "", "v1.0"} gives "App ·
// v1.0".
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += " · ";
        text += part;
    }
    return text;
}

// A text that wraps at the width (none: at the region's right edge), also inside a row.
void wrapped_label(const StyledText& text, float width) {
    FontScope font(text.family, text.size);
    ImGui::PushStyleColor(ImGuiCol_Text, text.colour.packed());
    // A wrap position of 0 wraps at the region's right edge; otherwise the line wraps at the
    // current x plus the width.
    ImGui::PushTextWrapPos(width > 0 ? ImGui::GetCursorPosX() + width : 0.0f);
    ImGui::TextUnformatted(text.text.data(), text.text.data() + text.text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// "Vokra " in the accent colour, then the card's name, as one text wrapped at the width: a long
// name takes more lines rather than more room.
void name_row(const Palette& palette, const Card& card, const TextLook& look, float width) {
    const StyledText prefix = styled_text("Vokra ", look, palette.accent);
    const std::string whole = prefix.text + card.name;
    // The prefix's font serves the whole text, so both parts are measured and drawn at one size.
    const FontScope scope(prefix.family, prefix.size);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // In a window that skips items, nothing is drawn and no item is added.
    if (window->SkipItems) return;
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    // Whole points a line: each line's text stands on a whole point, so no two lines overlap.
    const float line_height = std::ceil(ImGui::GetTextLineHeight());
    // (Through the style, so that a disabled region dims them.)
    const ImU32 colours[2] = {ImGui::GetColorU32(prefix.colour.packed()),
                              ImGui::GetColorU32(palette.text.packed())};
    const char* const end = whole.data() + whole.size();
    // name_start splits every line into a prefix part and a name part.
    const char* const name_start = whole.data() + prefix.text.size();
    const ImVec2 at = window->DC.CursorPos;
    float widest = 0;
    float y = at.y;
    for (const char* line = whole.data(); line < end;) {
        // The scale is relative to the font's base size, and the width is held at 1 or more.
        const char* line_end =
            font->CalcWordWrapPositionA(size / font->FontSize, line, end, std::max(width, 1.0f));
        // At least one character a line.
        if (line_end <= line) {
            // When nothing fits, one whole UTF-8 character is taken: bytes of the form 10xxxxxx
            // continue a character, so they join it and no character is cut.
            line_end = line + 1;
            while (line_end < end && (static_cast<unsigned char>(*line_end) & 0xC0) == 0x80)
                ++line_end;
        }
        // Trailing spaces are neither drawn nor measured.
        const char* shown_end = line_end;
        while (shown_end > line && shown_end[-1] == ' ') --shown_end;
        float x = at.x;
        // name_start is clamped into the line. For "Vokra Big Synth" on one line, part 0 is "Vokra
        // " in the accent colour and part 1 is "Big Synth". A later line lies wholly after
        // name_start, so part 0 is empty and skipped.
        const char* const parts[3] = {line, std::clamp(name_start, line, shown_end), shown_end};
        for (int part = 0; part < 2; ++part) {
            if (parts[part] == parts[part + 1]) continue;
            window->DrawList->AddText(font, size, ImVec2(x, y), colours[part], parts[part],
                                      parts[part + 1]);
            x += font->CalcTextSizeA(size, FLT_MAX, 0, parts[part], parts[part + 1]).x;
        }
        // The widest line sets the item's width.
        widest = std::max(widest, x - at.x);
        y += line_height;
        line = line_end;
        while (line < end && *line == ' ') ++line;  // a wrapped line starts at its word
    }
    // The box is at least one line tall; ItemSize and ItemAdd register it, so the cursor moves
    // below and an enclosing row sees its size.
    const ImRect box(at, ImVec2(at.x + widest, std::max(y, at.y + line_height)));
    ImGui::ItemSize(box);
    ImGui::ItemAdd(box, 0);
}

void card_state_label(const Palette& palette, const Card& card) {
    const StatePill pill = state_pill(card, palette);
    // Margins 6 and 2 inside a 1-point outline.
    frame(FrameLook{Margins::symmetric(7, 3), 3, std::nullopt, pill.colour, 1.0f},
          [&] { label(caps_text(pill.label, pill.colour)); });
}

void card_action(App& app, const Palette& palette, const Card& card, float width) {
    const ActionLook look = card_action_look(card, palette);
    ButtonLook button_look;
    button_look.fill = look.fill;
    button_look.min_size = ImVec2(width, button_height);
    // Nothing happens without a click; what the click does follows the action card_action_look
    // chose.
    if (!button(caps_text(look.label, look.label_colour), button_look)) return;
    switch (look.action) {
        case CardAction::Install: send_command(app, Command{Command::Install{card.id}}); break;
        case CardAction::Open: open_app(app, card); break;
        // Remove sends nothing yet: it sets pending_removal so that the confirmation shows next.
        case CardAction::Remove: app.pending_removal = card.id; break;
    }
}

void card_menu_button(App& app, const Palette& palette, const Card& card) {
    const std::vector<std::string_view> entries = card_menu_entries(card);
    // No "…" button for a card with no entries, that is, one with nothing installed.
    if (entries.empty()) return;
    ButtonLook look;
    look.min_size = ImVec2(menu_button_width, button_height);
    if (button(styled_text("…", HEADING, palette.text), look)) ImGui::OpenPopup("card menu");
    // The menu opens below the button, its right edge under the button's.
    const ImVec2 corner(ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y + 4);
    ImGui::SetNextWindowPos(corner, ImGuiCond_Appearing, ImVec2(1, 0));
    if (!ImGui::BeginPopup("card menu")) return;
    for (const std::string_view entry : entries) {
        if (!selectable_entry(styled_text(entry, BODY, palette.text), false)) continue;
        // The entry's text chooses what happens; the only other entry is "Remove…", which asks for
        // confirmation the same way the main button does.
        if (entry == "Install again") {
            send_command(app, Command{Command::Install{card.id}});
        } else {
            app.pending_removal = card.id;
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// "Remove Vokra {}?", "Remove" and "Keep" in one row; the question wraps within the width left
// of the buttons when a width is given.
void show_confirm_remove(App& app, const Palette& palette, const Card& card, float width) {
    const StyledText remove = styled_text("Remove", BODY, palette.background);
    const StyledText keep = styled_text("Keep", BODY, palette.text);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Both buttons' width: each text plus frame padding on both sides, plus the spacing before
    // each button. The question gets the rest, at least 40.
    const float buttons = text_size(remove).x + text_size(keep).x + style.FramePadding.x * 4 +
                          style.ItemSpacing.x * 2;
    vokra_ui::Row row("confirm");
    row.item();
    wrapped_label(styled_text("Remove Vokra " + card.name + "?", BODY, palette.text),
                  width > 0 ? std::max(40.0f, width - buttons) : 0.0f);
    row.item();
    ButtonLook danger;
    danger.fill = palette.danger;
    danger.min_size = ImVec2(0, 30);
    if (button(remove, danger)) send_command(app, Command{Command::Remove{card.id}});
    row.item();
    // "Keep" clears the pending removal, and the card's own buttons return.
    if (secondary_button(palette, "Keep")) app.pending_removal.reset();
}

// The confirmation in place of the buttons when this card's removal awaits it.
bool confirm_remove_row(App& app, const Palette& palette, const Card& card, float width) {
    // False when no removal is pending or another card's removal is.
    if (app.pending_removal != card.id) return false;
    show_confirm_remove(app, palette, card, width);
    return true;
}

}  // namespace

// Install wins while there is something to install, and an installed app with a known path opens.
// Everything else, including a kept card or an app without a path, offers Remove.
CardAction card_action_of(const Card& card) {
    if (card.state == RowState::UpdateAvailable || card.state == RowState::Available)
        return CardAction::Install;
    if (card.kind == idx::Kind::App && card.app_path) return CardAction::Open;
    return CardAction::Remove;
}

ActionLook card_action_look(const Card& card, const Palette& palette) {
    switch (card_action_of(card)) {
        case CardAction::Install:
            // "Update" when a newer version replaces an installed one, "Install" when none is
            // installed.
            return {card.state == RowState::UpdateAvailable ? "Update" : "Install",
                    palette.background, palette.text, CardAction::Install};
        case CardAction::Open: return {"Open", palette.background, palette.text, CardAction::Open};
        case CardAction::Remove: break;
    }
    // Remove is drawn with the danger fill.
    return {"Remove", palette.danger, palette.surface_raised, CardAction::Remove};
}

StatePill state_pill(const Card& card, const Palette& palette) {
    switch (card.state) {
        case RowState::UpToDate: return {"Installed", palette.success};
        case RowState::UpdateAvailable: return {"Update available", palette.warning};
        // The kept version comes from the installed one, or an empty version when there is none.
        case RowState::Kept: return {"Kept at " + card.installed.value_or(""), palette.text_weak};
        case RowState::Available: return {"Available to install", palette.accent};
        case RowState::Unavailable: break;  // never a card
    }
    return {"", palette.text_weak};
}

std::optional<std::string> size_label(const Card& card) {
    if (!card.disk) return std::nullopt;
    const std::string size = format_size(*card.disk);
    // An installed card reports its size on disk; any other reports what the install needs.
    return card.installed ? size + " on disk" : "needs " + size;
}

std::vector<std::string_view> card_menu_entries(const Card& card) {
    // A card with nothing installed has no menu.
    if (!card.installed) return {};
    std::vector<std::string_view> entries{"Install again"};
    // "Remove…" is listed only when the main button isn't already Remove, so removal is never
    // offered twice.
    if (card_action_of(card) != CardAction::Remove) entries.push_back("Remove…");
    return entries;
}

std::string formats_text(const Card& card) {
    // Without formats, the kind word stands in, and it may itself be empty.
    if (card.formats.empty()) return std::string(kind_text(card));
    return joined(card.formats);
}

std::optional<std::string> card_meta_text(const Card& card) {
    std::vector<std::string> parts;
    if (card.updated) parts.push_back("Last updated: " + format_date(*card.updated));
    if (auto size = size_label(card)) parts.push_back(std::move(*size));
    if (parts.empty()) return std::nullopt;
    return joined(parts);
}

std::string list_meta_text(const Card& card) {
    // The kind word comes first; joined drops it when it is empty.
    std::vector<std::string> parts{std::string(kind_text(card))};
    if (const auto& version = card.version()) parts.push_back("v" + *version);
    if (card.updated) parts.push_back("updated " + format_date(*card.updated));
    if (auto size = size_label(card)) parts.push_back(std::move(*size));
    return joined(parts);
}

float show_card(App& app, const Palette& palette, const Card& card, float width, float row_height) {
    const float content_width = width - 34;  // margins 16 and a 1-point outline on each side
    // Spacing of 8 between the card's items for the rest of the function.
    const ItemSpacingY spacing(8);
    // The top edge, so that the height used can be measured after the text.
    const float top = ImGui::GetCursorScreenPos().y;

    {
        vokra_ui::Row version_row("version");
        if (const auto& version = card.version()) {
            version_row.item();
            label(caps_text("v" + *version, palette.accent));
        }
        version_row.item();
        // This row runs right to left inside the version row's second item, which puts the formats
        // at the card's right edge.
        vokra_ui::Row formats("formats", Direction::RightToLeft);
        formats.item();
        label(caps_text(formats_text(card), palette.text_weak));
    }
    separator_line(palette, content_width);
    {
        vokra_ui::Row header("header");
        header.item();
        paint_icon(app, palette, card, 52);
        header.item();
        // Spacing of 2 keeps the name and the kind word close together.
        const ItemSpacingY column(2);
        // The name wraps in the content width less the 52-point icon and the gap beside it.
        name_row(palette, card, TITLE, content_width - 52 - ImGui::GetStyle().ItemSpacing.x);
        label(styled_text(kind_text(card), BODY, palette.text_weak));
    }
    card_state_label(palette, card);
    if (card.summary) label(styled_text(*card.summary, BODY, palette.text_weak));
    if (card.serves_text) label(styled_text(*card.serves_text, BODY, palette.text_weak));
    if (const auto meta = card_meta_text(card)) label(styled_text(*meta, SMALL, palette.text_weak));

    const float used = ImGui::GetCursorScreenPos().y - top;
    // The spare room puts the buttons at the bottom of row_height. For example, row_height 300,
    // used 230 and buttons 32 leave a spare of 38. The spare is rounded to 1/32 point, and none is
    // added when it is 0 or less.
    const float spare = row_height - used - button_height;
    if (spare > 0) vertical_space(std::round(spare * 32) / 32);

    // While this card's removal waits, the question replaces the buttons.
    if (!confirm_remove_row(app, palette, card, content_width)) {
        vokra_ui::Row buttons("buttons", Direction::LeftToRight, button_gap);
        buttons.item();
        card_action(
            app, palette, card,
            card.installed ? content_width - menu_button_width - button_gap : content_width);
        if (card.installed) {
            buttons.item();
            card_menu_button(app, palette, card);
        }
    }
    // The height leaves out the spare, so it is the card's own height whatever row_height was
    // passed.
    return used + button_height;
}

void list_row(App& app, const Palette& palette, const Card& card) {
    // The state label and the buttons stand whole at the right; the name and the meta line
    // wrap in the room they leave, measured in the pass before.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID actions_key = ImGui::GetID("actions width");
    // The width measured in an earlier pass, or 0 before any.
    const float actions_width = storage->GetFloat(actions_key, 0);
    const float row_width = ImGui::GetContentRegionAvail().x;
    // 34 for the icon and three item spacings. For example, row 600, actions 250 and spacing 8
    // give 600 − 34 − 250 − 24 = 292.
    const float column_width =
        std::max(least_column_width, row_width - 34 - actions_width - spacing * 3);
    vokra_ui::Row row("list row");
    row.item();
    paint_icon(app, palette, card, 34);
    row.item();
    {
        const ItemSpacingY column(2);
        name_row(palette, card, HEADING, column_width);
        wrapped_label(styled_text(list_meta_text(card), SMALL, palette.text_weak), column_width);
    }
    row.item();
    // Screen x of the row's right edge, where the right-to-left actions begin.
    const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    float actions_left = right_edge;
    {
        // Right to left, so the first item is the rightmost: the menu button, then the action,
        // then the state pill.
        vokra_ui::Row actions("actions", Direction::RightToLeft);
        if (app.pending_removal == card.id) {
            // The question wraps so that the name keeps some room beside it.
            actions.item();
            confirm_remove_row(app, palette, card,
                               std::max(1.0f, row_width - 34 - spacing * 3 - least_confirm_column));
            // The last item drawn is the leftmost, so its left edge is where the actions begin.
            actions_left = ImGui::GetItemRectMin().x;
        } else {
            if (card.installed) {
                actions.item();
                card_menu_button(app, palette, card);
            }
            actions.item();
            card_action(app, palette, card, 110);
            actions.item();
            card_state_label(palette, card);
            actions_left = ImGui::GetItemRectMin().x;
        }
    }
    // A change of more than half a point stores the new width and discards the frame, so the frame
    // is drawn again with the column fitted. Smaller differences are ignored, so the row settles
    // and no longer discards frames.
    if (std::fabs(right_edge - actions_left - actions_width) > 0.5f) {
        storage->SetFloat(actions_key, right_edge - actions_left);
        request_discard("a list row's buttons take their width");
    }
}

void separator_line(const Palette& palette, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The dummy reserves a 1-point-high item so that the cursor moves past the line.
    ImGui::Dummy(ImVec2(width, 1));
    // A clipped line is not drawn.
    if (!ImGui::IsItemVisible()) return;
    // The half-point offset puts the 1-point line across one pixel row.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 0.5f),
                                        ImVec2(at.x + width, at.y + 0.5f),
                                        ImGui::GetColorU32(palette.border.packed()));
}

}  // namespace vokra_daxel::gui
