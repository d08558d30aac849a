#include "installer/gui/worker.hpp"

#include <new>

#include "base/overloaded.hpp"
#include "installer/engine/display_name.hpp"
#include "installer/gui/service_host.hpp"
#include "installer/service/http.hpp"

namespace vokra_daxel::gui {

namespace {

using WallClock = std::chrono::system_clock;

// The end of a command: an error, a notice for the status bar, or nothing to say.
struct Said {
    std::optional<Error> error;
    std::optional<std::string> notice;
};

Said failed(Error error) { return Said{std::move(error), std::nullopt}; }

class Worker {
public:
    Worker(Engine engine, const Workplace& workplace, const Sender<Event>& events,
           const Repaint& repaint)
        : engine_(std::move(engine)), workplace_(workplace), events_(events), repaint_(repaint) {}

    void run(const Command& command) {
        const Said said =
            removed_ ? after_removal(command)
                     : std::visit([&](const auto& c) { return carry_out(c); }, command.value);
        if (said.error) {
            send(Event::Failed{said.error->text()});
        } else if (said.notice) {
            send(Event::Done{*said.notice});
        }
        send_view();
        send(Event::Idle{});
    }

    // Sends an event (or one of its cases) and asks the window to wake for it.
    template <class Message>
    void send(Message message) {
        (void)events_.send(Event{std::move(message)});  // a window that is gone takes nothing
        repaint_.request();
    }

private:
    void busy(std::string text) { send(Event::Busy{std::move(text), std::nullopt}); }
    void send_view() { send(Event{make_view(engine_, last_check_, removed_)}); }

    // Once everything is removed nothing is written again: each command only tells what it
    // would be busy with and shows the View, which keeps saying that everything is removed.
    Said after_removal(const Command& command) {
        std::visit(vokra_daxel_base::Overloaded{
                       [&](const Command::Check&) { busy("Looking for updates…"); },
                       [&](const Command::SetUp&) { busy("Setting up… Windows will ask once."); },
                       [&](const Command::SetFormats&) { busy("Changing the plugin formats…"); },
                       [&](const Command::InstallAll&) {},
                       [&](const Command::Install& c) {
                           busy("Installing Vokra " + display_name(c.id) + "…");
                       },
                       [&](const Command::Remove& c) {
                           busy("Removing Vokra " + display_name(c.id) + "…");
                       },
                       [&](const Command::RemoveEverything&) { busy("Removing everything…"); }},
                   command.value);
        return {};
    }

    Said carry_out(const Command::Check&) {
        busy("Looking for updates…");
        auto refreshed = engine_.refresh();
        if (!refreshed) return failed(std::move(refreshed).error());
        if (!refreshed->online) return Said{std::nullopt, unreachable_notice()};
        last_check_ = WallClock::now();
        update_self();
        return {};
    }

    // The newer program in place of the installed copy that runs, at most once per version in a
    // run. Its failure is told at once, so the command itself ends without one.
    void update_self() {
        const auto program = setup::program_to_update(workplace_.computer);
        if (!program) return;
        const auto offered = engine_.own_update();
        if (!offered || offered->first.version == updated_to_) return;
        busy("Updating Vokra Daxel to " + std::string(offered->first.version) + "…");
        const auto updated = engine_.update_self(*program);
        if (!updated) {
            send(Event::Failed{"Vokra Daxel can't update itself: " + updated.error().text()});
        } else if (*updated && (*updated)->to) {
            updated_to_ = *(*updated)->to;
            send(Event::Updated{*updated_to_});
        }
    }

    Said carry_out(const Command::SetUp&) {
        busy("Setting up… Windows will ask once.");
        if (auto lines = setup::setup_lines(workplace_.computer); !lines)
            return failed(std::move(lines).error());
        return {};
    }

    Said carry_out(const Command::SetFormats& command) {
        busy("Changing the plugin formats…");
        if (!engine_.index) {
            // A service that can't be reached is no failure here; setting the formats then
            // tells what it needs.
            if (auto refreshed = engine_.refresh(); !refreshed)
                return failed(std::move(refreshed).error());
        }
        if (auto changed = engine_.set_formats(command.formats); !changed)
            return failed(std::move(changed).error());
        return {};
    }

    Said carry_out(const Command::InstallAll&) {
        const InstallWatch watch{
            .before =
                [&](const InstallStep& step) {
                    send(Event::Busy{
                        "Installing Vokra " + display_name(step.product.name) + "…",
                        std::pair<std::uint64_t, std::uint64_t>{step.place, step.count}});
                },
            .after = [&](const InstallStep&, const Outcome&) { send_view(); }};
        auto installed = engine_.install_all(watch);
        if (!installed) return failed(std::move(installed).error());
        const std::size_t count = installed->size();
        if (count == 0) return Said{std::nullopt, "Everything is up to date."};
        if (count == 1) return Said{std::nullopt, "1 product installed."};
        return Said{std::nullopt, std::to_string(count) + " products installed."};
    }

    Said carry_out(const Command::Install& command) {
        busy("Installing Vokra " + display_name(command.id) + "…");
        if (auto installed = engine_.install_with_companions(command.id, std::nullopt); !installed)
            return failed(std::move(installed).error());
        return {};
    }

    Said carry_out(const Command::Remove& command) {
        busy("Removing Vokra " + display_name(command.id) + "…");
        if (auto removed = engine_.remove_with_companions(command.id); !removed)
            return failed(std::move(removed).error());
        return {};
    }

    // Only the program's own files leave its home folder, and the folder itself only when that
    // leaves it empty: it may be a folder of the user's that holds other things too.
    Said carry_out(const Command::RemoveEverything&) {
        busy("Removing everything…");
        auto removal = engine_.remove_everything(setup::installed_app(workplace_.computer));
        if (!removal) return failed(std::move(removal).error());
        removed_ = true;
        return {};
    }

    Engine engine_;
    const Workplace& workplace_;
    const Sender<Event>& events_;
    const Repaint& repaint_;
    std::optional<WallClock::time_point> last_check_;
    std::optional<std::string> updated_to_;
    bool removed_ = false;
};

}  // namespace

Workplace Workplace::of_this_computer(std::string service) {
    return Workplace{Places::of_this_computer(), std::move(service), setup::Computer::this_one()};
}

void run_worker(const Workplace& workplace, Sender<Event> events, Receiver<Command> commands,
                const Repaint& repaint) {
    auto opened = Engine::open(workplace.places, Http(workplace.service));
    if (!opened) {
        (void)events.send(Event{Event::Failed{opened.error().text()}});
        repaint.request();
        return;
    }
    Worker worker(std::move(*opened), workplace, events, repaint);
    worker.send(Event{Event::Problems{}});
    const setup::Computer& computer = workplace.computer;
    if (setup::installed_exe(computer) && !setup::is_installed_copy(computer))
        (void)setup::setup_user(computer);  // best effort: the window works from anywhere
    while (const std::optional<Command> command = commands.receive()) {
        // Memory that runs out ends the command as any failure, and the worker waits for the
        // next one; nothing may leave the thread.
        try {
            worker.run(*command);
        } catch (const std::bad_alloc&) {
            try {
                worker.send(Event::Failed{Error{Error::OutOfMemory{}}.text()});
                worker.send(Event::Idle{});
            } catch (const std::bad_alloc&) {
            }
        }
    }
}

View make_view(const Engine& engine,
               const std::optional<std::chrono::system_clock::time_point>& last_check,
               bool removed) {
    View view;
    if (engine.index) {
        for (const Row& row : rows_offered(collect_rows(engine)))
            view.cards.push_back(make_card(row, *engine.index, engine.state));
    }
    view.formats = engine.formats_in_effect();
    view.install_id = engine.state.install_id;
    for (const auto& [id, installed] : engine.state.installed)
        view.installed.emplace_back(id, installed.version);
    view.last_check = last_check;
    view.started = true;
    view.index_loaded = engine.index.has_value();
    view.formats_chosen = engine.state.formats.has_value();
    view.removed = removed;
    return view;
}

}  // namespace vokra_daxel::gui
