// The window's frame with 500 products, measured without a window or a GPU: each iteration is
// one whole frame of the App (the top bar and toolbar, the main list, the status bar) laid out
// and rendered into Dear ImGui's draw lists on this thread, as the window does before it hands
// them to the GPU; the font atlas and the product pictures are built once beforehand.
//
// Besides the time, each case counts the memory requests made while drawing (operator new and
// Dear ImGui's own allocator) over 5,000 further frames: the requests per frame, and how many
// bytes more are held after them than before (none: nothing grows with the frames drawn).
//
//   build/bench/vokra-daxel-frame-bench [--benchmark_repetitions=5 ...]

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "installer/gui/app.hpp"
#include "installer/gui/product_icons.hpp"
#include "ui/atlas.hpp"
#include "tools/testkit/counted_memory.hpp"
#include "ui/tests/headless.hpp"

namespace {

using namespace vokra_daxel;
using vokra_daxel_testkit::counted_alloc;
using vokra_daxel_testkit::counted_free;
using vokra_daxel_testkit::memory_held;
using vokra_daxel_testkit::memory_requests;
using namespace vokra_daxel::gui;
namespace idx = vokra_daxel_index;

// 500 products of every kind, some installed, with summaries of different lengths.
std::vector<Card> many_cards() {
    const struct {
        idx::Kind kind;
        const char* category;
    } kinds[] = {{idx::Kind::Plugin, "instrument"}, {idx::Kind::Plugin, "effect"},
                 {idx::Kind::Plugin, "utility"},    {idx::Kind::App, nullptr},
                 {idx::Kind::Tool, nullptr},        {idx::Kind::Content, "sounds"}};
    const std::string sentence = "A warm voice with a drive stage and a resonant filter. ";
    std::vector<Card> cards;
    for (int i = 0; i < 500; ++i) {
        const auto& kind = kinds[i % 6];
        Card card;
        card.id = "com.vokra.product-" + std::to_string(i);
        card.name = "Product " + std::to_string(1000 - i);
        card.kind = kind.kind;
        if (kind.category != nullptr) card.category = kind.category;
        card.newest = "1." + std::to_string(i % 7) + ".0";
        card.state = i % 5 == 0   ? RowState::UpToDate
                     : i % 5 == 1 ? RowState::UpdateAvailable
                                  : RowState::Available;
        if (card.state != RowState::Available) card.installed = "1.0.0";
        if (card.state == RowState::UpToDate) card.installed = card.newest;
        card.disk = 1'000'000ull * static_cast<std::uint64_t>(i + 1);
        card.updated = 1'700'000'000 + 86'400 * (i % 40);
        if (kind.kind == idx::Kind::Plugin) card.formats = {"clap", "vst3"};
        std::string summary;
        for (int s = 0; s <= i % 3; ++s) summary += sentence;
        card.summary = summary;
        cards.push_back(std::move(card));
    }
    return cards;
}

// The App in a headless context, on the main list with 500 cards.
class Window {
public:
    explicit Window(std::uint8_t layout, std::string search)
        : commands_(make_channel<Command>()),
          events_(make_channel<Event>()),
          requests_(make_channel<FeedbackRequest>()),
          results_(make_channel<FeedbackResult>()),
          app_(ui_.context(), std::move(commands_.first), std::move(events_.second),
               FeedbackWindow(std::move(requests_.first), std::move(results_.second)), false) {
        add_product_icons(app_);
        vokra_ui::build_font_atlas(ui_.context());
        View view;
        view.formats = {Format::Clap, Format::Vst3};
        view.install_id = "0123456789abcdef0123456789abcdef";
        view.started = true;
        view.index_loaded = true;
        view.formats_chosen = true;
        view.cards = many_cards();
        app_.view = std::move(view);
        app_.busy.reset();
        app_.layout = layout;
        app_.search = std::move(search);
        for (int i = 0; i < 10; ++i) frame();  // every row measured, the layout settled
    }

    ImDrawData* frame() {
        return ui_.frame([&] { show_frame(app_); });
    }

private:
    vokra_ui::testing::Headless ui_{ImVec2(1040, 640)};
    std::pair<Sender<Command>, Receiver<Command>> commands_;
    std::pair<Sender<Event>, Receiver<Event>> events_;
    std::pair<Sender<FeedbackRequest>, Receiver<FeedbackRequest>> requests_;
    std::pair<Sender<FeedbackResult>, Receiver<FeedbackResult>> results_;
    App app_;
};

void* imgui_alloc(std::size_t size, void*) { return counted_alloc(size); }
void imgui_free(void* block, void*) { counted_free(block); }

void frame(benchmark::State& state, std::uint8_t layout, const char* search) {
    ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
    Window window(layout, search);
    for (auto _ : state) benchmark::DoNotOptimize(window.frame());

    // Memory: after 1,000 more frames, the requests of 5,000 frames and what they left held.
    for (int i = 0; i < 1000; ++i) window.frame();
    constexpr int counted_frames = 5000;
    const std::uint64_t requests_before = memory_requests();
    const std::int64_t held_before = memory_held();
    for (int i = 0; i < counted_frames; ++i) window.frame();
    const std::uint64_t made = memory_requests() - requests_before;
    const std::int64_t grown = memory_held() - held_before;
    state.counters["requests/frame"] = static_cast<double>(made) / counted_frames;
    state.counters["bytes held more"] = static_cast<double>(grown);
}

BENCHMARK_CAPTURE(frame, grid, 1, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, list, 0, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame, grid_searching, 1, "product 9")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
