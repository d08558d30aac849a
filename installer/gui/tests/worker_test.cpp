// The background worker without a window: commands queued for it, run against the in-process
// test service with every folder in a temporary folder, and the events it sent, in order.

#include "installer/gui/worker.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "installer/core/constants.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/file_helpers.hpp"
#include "tools/testkit/product_plans.hpp"
#include "tools/testkit/sample_catalogue.hpp"

namespace vokra_daxel::gui {
namespace {

namespace fs = std::filesystem;
using namespace vokra_daxel::testing;
using vokra_daxel_test_service::Answer;
using Lines = std::vector<std::string>;

// An event as one line: its case and what it carries ("Busy Installing Vokra Basso… 1 of 3").
std::string line_of(const Event& event) {
    // Each case is tried in turn, and an event that matches none of the six checked here falls
    // through to "Idle" at the end, so every other case reads as Idle in the tests' lines.
    if (event.is<Event::Busy>()) {
        const Busy& busy = event.as<Event::Busy>();
        std::string line = "Busy " + busy.text;
        // The progress pair is written as " first/second": {0, 3} gives "Busy Installing Vokra
        // Alpha… 0/3", so the first number is how many products came before this one, not a count
        // from one.
        if (busy.progress) {
            line += " " + std::to_string(busy.progress->first) + "/" +
                    std::to_string(busy.progress->second);
        }
        return line;
    }
    // A View's removed flag makes "View removed", the line every View carries once everything has
    // been removed.
    if (event.is<Event::View>()) return event.as<Event::View>().removed ? "View removed" : "View";
    if (event.is<Event::Failed>()) return "Failed " + event.as<Event::Failed>().text;
    if (event.is<Event::Done>()) return "Done " + event.as<Event::Done>().text;
    // Only the size of the list is kept, so the opening "Problems 0" means the worker found an
    // empty list.
    if (event.is<Event::Problems>())
        return "Problems " + std::to_string(event.as<Event::Problems>().list.size());
    if (event.is<Event::Updated>()) return "Updated " + event.as<Event::Updated>().version;
    return "Idle";
}

// The lines of the events that answered the commands: everything after the opening Problems.
Lines lines_of(const std::vector<Event>& events) {
    Lines lines;
    for (const Event& event : events) lines.push_back(line_of(event));
    // Only a leading "Problems 0" is dropped. A Problems event with a count, or one that comes
    // later, stays in the lines, so a test comparing lines would see it. An empty events vector
    // gives empty lines.
    if (!lines.empty() && lines.front() == "Problems 0") lines.erase(lines.begin());
    return lines;
}

// The search runs from the back, so the most recent View is found. The returned reference points
// into `events`, which must outlive it. With no View at all it throws instead of returning.
const View& last_view(const std::vector<Event>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (event->is<Event::View>()) return event->as<Event::View>();
    throw std::runtime_error("no View was sent");
}

// Ids come in the order of view.installed, and the versions are left out.
std::vector<std::string> installed_ids(const View& view) {
    std::vector<std::string> ids;
    for (const auto& [id, version] : view.installed) ids.push_back(id);
    return ids;
}

// The lines a check against a reachable service gives after the opening Problems: no Done or
// Failed comes between Busy and View.
const Lines check_online = {"Busy Looking for updates…", "View", "Idle"};

// An address where nothing listens: a port held bound and never listened on, so that no other
// program's service can appear there while the test runs.
std::string closed_address() {
    return "http://127.0.0.1:" + std::to_string(vokra_daxel_test_service::held_closed_port()) + "/";
}

class WorkerTest : public EngineTest {
protected:
    // Every path of the computer lies under the fixture's temporary folder. The running executable
    // is a real file in a build folder, outside any Applications bundle, which
    // ProgramNotRunningAsTheInstalledCopyDoesNotUpdateItself counts on.
    WorkerTest() {
        computer.user_home = temp / "user";
        computer.running_executable = temp / "build" / "vokra-daxel";
        computer.bundle_copier = platform::bundle_copier();
        make_file(*computer.running_executable, "the program as built");
    }

    // Runs the worker on the commands, queued before it starts, until it has done them all;
    // every event it sent, the opening ones included.
    std::vector<Event> run(std::vector<Command> commands) {
        auto [command_sender, command_receiver] = make_channel<Command>();
        auto [event_sender, event_receiver] = make_channel<Event>();
        // All commands are queued first. Then the sender is moved into a block-scoped copy that is
        // destroyed at its closing brace, so the channel has no sender left before the worker
        // starts. The worker meets the end of the channel after the last command, which is what
        // lets run_worker return here.
        for (Command& command : commands) command_sender.send(std::move(command));
        { const Sender<Command> done = std::move(command_sender); }
        // The callback counts every repaint request into `asked`. The worker runs on this thread,
        // so `asked` is read only after it has returned.
        Repaint repaint;
        int asked = 0;
        repaint.attach([&] { ++asked; });
        // The test service's base address is used unless a test set `address`. run_worker runs on
        // the calling thread, and the events are drained only after it returns.
        run_worker(Workplace{places, address ? *address : service.base(), computer},
                   std::move(event_sender), std::move(command_receiver), repaint);
        std::vector<Event> events;
        while (auto event = event_receiver.try_receive()) events.push_back(std::move(*event));
        // The event sender was moved into run_worker, so once the queue is drained the channel
        // reports Disconnected rather than a value still to come.
        EXPECT_EQ(event_receiver.try_receive().error(), NoValue::Disconnected);
        // `repaints` adds up over every run() in one test, such as the two runs in
        // SetUpSucceedsQuietlyOrSendsItsFailure.
        repaints += asked;
        // One repaint per event: a check gives the opening Problems plus Busy, View and Idle, so
        // four events and four repaints.
        EXPECT_EQ(static_cast<std::size_t>(asked), events.size())
            << "a repaint is asked for after every event";
        return events;
    }
    Lines lines(std::vector<Command> commands) { return lines_of(run(std::move(commands))); }

    // The program as installed in the user's Applications folder, running from there.
    void run_as_installed_copy() {
        // Puts a copy of the current version at the installed path and runs from it. A self-update
        // then has a file to replace, as TwoChecksFindingTheSameNewProgramUpdateItOnce checks by
        // its content.
        const fs::path exe = *computer.user_home / "Applications" / "Vokra Daxel.app" / "Contents" /
                             "MacOS" / "vokra-daxel";
        make_file(exe, "vokra-daxel " + std::string(program_version));
        computer.running_executable = exe;
    }

    // The same path as in run_as_installed_copy and in RemoveEverythingTest's constructor; the
    // three must agree.
    fs::path installed_program() const {
        return *computer.user_home / "Applications" / "Vokra Daxel.app" / "Contents" / "MacOS" /
               "vokra-daxel";
    }

    // The count of requests the test service has received so far, used to prove that later
    // commands asked it nothing.
    std::size_t requests_so_far() const { return service.requests().size(); }

    setup::Computer computer;
    std::optional<std::string> address;  // the service's address when not the test service's
    // Repaint requests summed over every run() of the test.
    int repaints = 0;
};

// The worker on a thread of its own, as the window runs it: commands go in while it runs.
class LiveWorker {
public:
    // Members are initialised in declaration order before this body runs, so both channel pairs
    // exist when the lambda takes the event sender and the command receiver out of them. The
    // lambda reads workplace_ through `this` while the worker runs.
    explicit LiveWorker(Workplace workplace) : workplace_(std::move(workplace)) {
        thread_ = std::thread(
            [this, out = std::move(events_.first), in = std::move(commands_.second)]() mutable {
                run_worker(workplace_, std::move(out), std::move(in), Repaint());
            });
    }
    // The command sender is destroyed before the join so that the worker sees its command channel
    // end and returns. Joining first would wait on a worker that is still waiting for commands.
    ~LiveWorker() {
        { const Sender<Command> closed = std::move(commands_.first); }
        thread_.join();
    }

    // The command is taken by value, so a caller passing an lvalue, as the loop over
    // install_then_remove_everything() does, keeps its own copy.
    void send(Command command) { commands_.first.send(std::move(command)); }
    // The lines of the events until `idles` commands have ended (at most two minutes, far
    // beyond what a busy machine takes).
    Lines until_idle(int idles) {
        // Every event's line is kept, not just up to the last Idle. When the deadline passes
        // first, the lines so far come back short, and the test's comparison fails instead of
        // hanging.
        Lines got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (idles > 0) {
            // An empty result ends the loop; the only deadline is the one set above.
            auto event = events_.second.receive_until(deadline);
            if (!event) break;
            got.push_back(line_of(*event));
            // Each Idle ends one command. For example, until_idle(3) after check, Install and
            // RemoveEverything returns the lines of all three.
            if (event->is<Event::Idle>()) --idles;
        }
        return got;
    }

private:
    Workplace workplace_;
    // Both channels are made by default member initialisers, before thread_ is started in the
    // constructor.
    std::pair<Sender<Command>, Receiver<Command>> commands_ = make_channel<Command>();
    std::pair<Sender<Event>, Receiver<Event>> events_ = make_channel<Event>();
    std::thread thread_;
};

Command check() { return Command{Command::Check{}}; }

// ---- Start

TEST_F(WorkerTest, ProblemsComeFirstAndTheFirstViewOnlyAfterTheFirstCommand) {
    serve(kit::sample_catalogue());
    const std::vector<Event> events = run({check()});
    ASSERT_FALSE(events.empty());
    // Problems is sent before any command is handled.
    EXPECT_EQ(line_of(events.front()), "Problems 0");
    // lines_of strips only the opening Problems, so matching check_online proves that no View came
    // before the check's Busy.
    EXPECT_EQ(lines_of(events), check_online);

    const View& view = last_view(events);
    EXPECT_TRUE(view.started);
    EXPECT_TRUE(view.index_loaded);
    EXPECT_FALSE(view.formats_chosen);
    EXPECT_FALSE(view.removed);
    EXPECT_TRUE(view.last_check.has_value());
    EXPECT_TRUE(view.setup_steps.empty());
    EXPECT_EQ(view.formats, (std::vector<Format>{Format::Clap, Format::Vst3}));
    // The install id is 32 characters long.
    EXPECT_EQ(view.install_id.size(), 32u);
    // The program itself is no card; every other product of the sample catalogue is.
    std::vector<std::string> ids;
    for (const Card& card : view.cards) ids.push_back(card.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"com.vokra.basso", "com.vokra.vokra-tape-eq",
                                             "com.vokra.basso-sounds", "com.vokra.loop-lab",
                                             "com.vokra.sample-trim"}));
}

TEST_F(WorkerTest, WithoutAnyCommandOnlyTheProblemsAreSent) {
    // With no command, only the opening Problems is sent, and it is dropped here. The state file
    // is still written at start.
    EXPECT_EQ(lines_of(run({})), Lines{});
    EXPECT_TRUE(fs::exists(places.home / "state.json"));
}

TEST_F(WorkerTest, EngineThatCantBeOpenedIsReportedAndEndsTheWorker) {
    // A plain file at the home path keeps the engine from opening. The worker then sends a single
    // Failed and handles neither check.
    make_file(places.home, "a file where the home folder should be");
    const std::vector<Event> events = run({check(), check()});
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].is<Event::Failed>());
    // The failure text names the home path, so the user can tell which folder is at fault.
    EXPECT_NE(events[0].as<Event::Failed>().text.find(places.home.native()), std::string::npos)
        << events[0].as<Event::Failed>().text;
}

TEST_F(WorkerTest, ProgramNotRunningFromApplicationsIsSetUpThereAtStart) {
    // The running program inside a bundle of its own, somewhere else.
    const fs::path bundle = temp / "Downloads" / "Vokra Daxel.app";
    // The running program sits in a bundle outside Applications. Even with no command, it is
    // copied to the installed path at start.
    make_file(bundle / "Contents" / "MacOS" / "vokra-daxel", "the downloaded program");
    computer.running_executable = bundle / "Contents" / "MacOS" / "vokra-daxel";
    EXPECT_EQ(lines_of(run({})), Lines{});
    EXPECT_EQ(file_text(installed_program()), "the downloaded program");
}

// ---- Check

TEST_F(WorkerTest, CheckThatCantReachTheServiceSaysSoWithTheBuiltInHost) {
    // Nothing listens at this address. The check ends with a Done that names the built-in host,
    // not the address used, and keeps neither a check time nor an index.
    address = closed_address();
    const std::vector<Event> events = run({check()});
    EXPECT_EQ(lines_of(events),
              (Lines{"Busy Looking for updates…",
                     "Done daxel.vokra.com can't be reached: check the internet connection", "View",
                     "Idle"}));
    EXPECT_FALSE(last_view(events).last_check.has_value());
    EXPECT_FALSE(last_view(events).index_loaded);
}

TEST_F(WorkerTest, CheckWhoseRefreshFailsSendsTheErrorAndKeepsNoCheckTime) {
    serve(kit::sample_catalogue());
    // A 500 for the index makes the refresh fail. The Failed line carries the status code, and no
    // check time is kept.
    service.answer("index.json", Answer::bytes(500, "broken"));
    const std::vector<Event> events = run({check()});
    const Lines got = lines_of(events);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "Busy Looking for updates…");
    EXPECT_TRUE(got[1].starts_with("Failed ")) << got[1];
    EXPECT_NE(got[1].find("500"), std::string::npos) << got[1];
    EXPECT_EQ(got[2], "View");
    EXPECT_EQ(got[3], "Idle");
    EXPECT_FALSE(last_view(events).last_check.has_value());
}

TEST_F(WorkerTest, TwoChecksFindingTheSameNewProgramUpdateItOnce) {
    serve(kit::sample_catalogue());
    run_as_installed_copy();
    // The first check updates the program; the second finds it current. Only one download under
    // "daxel/" is made.
    const std::vector<Event> events = run({check(), check()});
    EXPECT_EQ(
        lines_of(events),
        (Lines{"Busy Looking for updates…", "Busy Updating Vokra Daxel to 0.2.0…", "Updated 0.2.0",
               "View", "Idle", "Busy Looking for updates…", "View", "Idle"}));
    EXPECT_NE(file_text(installed_program()).find("vokra-daxel 0.2.0"), std::string::npos);
    std::size_t downloads = 0;
    // The bool from starts_with adds as 0 or 1.
    for (const std::string& path : fetched()) downloads += path.starts_with("daxel/");
    EXPECT_EQ(downloads, 1u);
}

TEST_F(WorkerTest, SelfUpdateThatFailsIsToldOnceAndTheCheckEndsWithoutAnotherFailure) {
    const kit::Catalogue catalogue = kit::build_catalogue(kit::sample_catalogue());
    serve(catalogue);
    // Every archive of the program answers 404, so the self-update fails after its Busy line.
    for (const auto& [path, bytes] : catalogue.archives)
        if (path.starts_with("daxel/")) service.answer(path, Answer::bytes(404, "gone"));
    run_as_installed_copy();
    const Lines got = lines({check()});
    ASSERT_EQ(got.size(), 5u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "Busy Looking for updates…");
    EXPECT_EQ(got[1], "Busy Updating Vokra Daxel to 0.2.0…");
    EXPECT_TRUE(got[2].starts_with("Failed Vokra Daxel can't update itself: ")) << got[2];
    EXPECT_EQ(got[3], "View");
    EXPECT_EQ(got[4], "Idle");
    // The failed update leaves the installed copy as it was.
    EXPECT_EQ(file_text(installed_program()), "vokra-daxel " + std::string(program_version));
}

TEST_F(WorkerTest, ProgramNotRunningAsTheInstalledCopyDoesNotUpdateItself) {
    serve(kit::sample_catalogue());
    EXPECT_EQ(lines({check()}), check_online);
    // Run from the build folder, a check fetches nothing under "daxel/".
    for (const std::string& path : fetched()) EXPECT_FALSE(path.starts_with("daxel/")) << path;
}

// ---- Set-up, formats, one product

TEST_F(WorkerTest, SetUpSucceedsQuietlyOrSendsItsFailure) {
    // A set-up that succeeds sends no Done, only Busy, View and Idle.
    EXPECT_EQ(lines({Command{Command::SetUp{}}}),
              (Lines{"Busy Setting up… Windows will ask once.", "View", "Idle"}));
    // The running executable is set to an error. The second SetUp then fails: Busy, Failed, View,
    // Idle.
    computer.running_executable =
        std::unexpected(SystemError::from_errno(ENOENT));  // the system won't say
    const Lines failed = lines({Command{Command::SetUp{}}});
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_TRUE(failed[1].starts_with("Failed ")) << failed[1];
}

TEST_F(WorkerTest, SetFormatsStoresTheChoiceOrSendsItsFailure) {
    serve(kit::sample_catalogue());
    // Three commands make 10 lines: the check's 3, Clap's 3, and 4 for the empty choice, which
    // fails.
    const std::vector<Event> events = run(
        {check(), Command{Command::SetFormats{{Format::Clap}}}, Command{Command::SetFormats{{}}}});
    const Lines got = lines_of(events);
    ASSERT_EQ(got.size(), 10u) << ::testing::PrintToString(got);
    EXPECT_EQ((Lines{got.begin() + 3, got.begin() + 6}),
              (Lines{"Busy Changing the plugin formats…", "View", "Idle"}));
    EXPECT_EQ(got[6], "Busy Changing the plugin formats…");
    EXPECT_TRUE(got[7].starts_with("Failed ")) << got[7];
    // The empty choice failed, so the stored choice stays Clap.
    const View& view = last_view(events);
    EXPECT_TRUE(view.formats_chosen);
    EXPECT_EQ(view.formats, std::vector<Format>{Format::Clap});
}

TEST_F(WorkerTest, SetFormatsWithoutAnIndexRefreshesFirst) {
    serve(kit::sample_catalogue());
    // Without a prior check, SetFormats loads the index itself, under its own Busy line.
    const std::vector<Event> events = run({Command{Command::SetFormats{{Format::Vst3}}}});
    EXPECT_EQ(lines_of(events), (Lines{"Busy Changing the plugin formats…", "View", "Idle"}));
    EXPECT_TRUE(last_view(events).index_loaded);
    EXPECT_EQ(last_view(events).formats, std::vector<Format>{Format::Vst3});
}

TEST_F(WorkerTest, SetFormatsWhoseRefreshFailsLeavesTheChoiceAlone) {
    serve(kit::sample_catalogue());
    // A 503 for the signature makes the refresh fail. The reopened engine's state shows the
    // formats were never stored.
    service.answer("index.sig", Answer::bytes(503, "busy"));
    const std::vector<Event> events = run({Command{Command::SetFormats{{Format::Vst3}}}});
    const Lines got = lines_of(events);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[1].starts_with("Failed ")) << got[1];
    EXPECT_NE(got[1].find("503"), std::string::npos) << got[1];
    EXPECT_FALSE(last_view(events).formats_chosen);
    EXPECT_EQ(open_engine().state.formats, std::nullopt);
}

TEST_F(WorkerTest, InstallAndRemoveGoWithTheirCompanionsOrSendTheirFailure) {
    serve(kit::sample_catalogue());
    const std::vector<Event> events = run({check(), Command{Command::Install{"com.vokra.basso"}},
                                           Command{Command::Install{"com.vokra.nothing"}},
                                           Command{Command::Remove{"com.vokra.basso"}},
                                           Command{Command::Remove{"com.vokra.basso"}}});
    const Lines got = lines_of(events);
    // 17 lines: the check 3, Basso's install 3, the unknown product's install 4, the removal 3,
    // and the second removal 4, which fails as Basso is already gone.
    ASSERT_EQ(got.size(), 3u + 3 + 4 + 3 + 4) << ::testing::PrintToString(got);
    EXPECT_EQ((Lines{got.begin() + 3, got.begin() + 6}),
              (Lines{"Busy Installing Vokra Basso…", "View", "Idle"}));
    EXPECT_EQ(got[6], "Busy Installing Vokra Nothing…");
    EXPECT_TRUE(got[7].starts_with("Failed ")) << got[7];
    EXPECT_EQ((Lines{got.begin() + 10, got.begin() + 13}),
              (Lines{"Busy Removing Vokra Basso…", "View", "Idle"}));
    EXPECT_EQ(got[13], "Busy Removing Vokra Basso…");
    EXPECT_TRUE(got[14].starts_with("Failed ")) << got[14];

    // The View after installing shows the instrument with its sounds installed.
    const View& installed = events[1 + 4].as<Event::View>();
    // events[1 + 4]: index 0 is Problems, 1 to 3 are the check's Busy, View and Idle, and 4 is the
    // install's Busy, so 5 is its View.
    EXPECT_EQ(installed_ids(installed),
              (std::vector<std::string>{"com.vokra.basso", "com.vokra.basso-sounds"}));
    EXPECT_EQ(installed.installed.front().second, "1.2.0");
    // After both removals nothing is left installed; the sounds went with Basso.
    EXPECT_TRUE(installed_ids(last_view(events)).empty());
}

// ---- Installing everything

class InstallAllTest : public WorkerTest {
protected:
    InstallAllTest() {
        // Three plugins with one version each, served for every test of this fixture.
        serve(kit::CataloguePlan{.products = {plugin_plan("alpha", "Alpha", {"1.0"}),
                                              plugin_plan("beta", "Beta", {"1.0"}),
                                              plugin_plan("gamma-fx", "Gamma", {"1.0"})}});
    }
};

TEST_F(InstallAllTest, EachProductIsAnnouncedWithItsPlaceAndShownWhenInstalled) {
    const std::vector<Event> events = run({check(), Command{Command::InstallAll{}}});
    // A View follows each product as it is installed. "Done" counts the products, and a single
    // Idle ends the command.
    EXPECT_EQ(lines_of(events),
              (Lines{"Busy Looking for updates…", "View", "Idle",
                     "Busy Installing Vokra Alpha… 0/3", "View", "Busy Installing Vokra Beta… 1/3",
                     "View", "Busy Installing Vokra Gamma FX… 2/3", "View",
                     "Done 3 products installed.", "View", "Idle"}));
    // events[5] is the View right after Alpha, showing it alone.
    EXPECT_EQ(installed_ids(events[1 + 4].as<Event::View>()),
              std::vector<std::string>{"com.vokra.alpha"});
    EXPECT_EQ(
        installed_ids(last_view(events)),
        (std::vector<std::string>{"com.vokra.alpha", "com.vokra.beta", "com.vokra.gamma-fx"}));
}

TEST_F(InstallAllTest, SecondProductFailingStopsItThereAndKeepsTheFirst) {
    // Beta's archive answers 404, so the run stops at Beta.
    service.answer("beta-1.0.zip", Answer::bytes(404, "gone"));
    const std::vector<Event> events = run({check(), Command{Command::InstallAll{}}});
    const Lines got = lines_of(events);
    // 9 lines: the check's 3, then Busy Alpha, View, Busy Beta, Failed, View, Idle. No Done is
    // sent.
    ASSERT_EQ(got.size(), 9u) << ::testing::PrintToString(got);
    EXPECT_EQ(
        (Lines{got.begin() + 3, got.begin() + 6}),
        (Lines{"Busy Installing Vokra Alpha… 0/3", "View", "Busy Installing Vokra Beta… 1/3"}));
    EXPECT_TRUE(got[6].starts_with("Failed ")) << got[6];
    EXPECT_EQ((Lines{got.begin() + 7, got.end()}), (Lines{"View", "Idle"}));
    EXPECT_EQ(installed_ids(last_view(events)), std::vector<std::string>{"com.vokra.alpha"});
    // Gamma is never fetched once Beta has failed.
    for (const std::string& path : fetched()) EXPECT_NE(path, "gamma-fx-1.0.zip");
}

TEST_F(InstallAllTest, WithOneProductOrNothingLeftTheNoticeSaysSo) {
    // The check and the two single installs make 9 lines, so the InstallAll lines start at index
    // 9.
    const std::vector<Event> events =
        run({check(), Command{Command::Install{"com.vokra.alpha"}},
             Command{Command::Install{"com.vokra.beta"}}, Command{Command::InstallAll{}},
             Command{Command::InstallAll{}}});
    const Lines got = lines_of(events);
    // Only Gamma FX is left, so the count reads 0/1 and the notice is singular. The second
    // InstallAll finds nothing to do and sends no Busy.
    EXPECT_EQ((Lines{got.begin() + 9, got.end()}),
              (Lines{"Busy Installing Vokra Gamma FX… 0/1", "View", "Done 1 product installed.",
                     "View", "Idle", "Done Everything is up to date.", "View", "Idle"}));
}

TEST_F(InstallAllTest, WithoutAnIndexItFailsAtOnceAndAsksTheServiceNothing) {
    // Without an index the command fails before any Busy and sends no request to the service.
    EXPECT_EQ(lines({Command{Command::InstallAll{}}}),
              (Lines{"Failed the daxel has not read the index yet", "View", "Idle"}));
    EXPECT_EQ(requests_so_far(), 0u);
}

// ---- Removing everything

class RemoveEverythingTest : public WorkerTest {
protected:
    RemoveEverythingTest() {
        serve(kit::sample_catalogue());
        // An installed copy of the program, so the removal has an app bundle to take out.
        make_file(*computer.user_home / "Applications" / "Vokra Daxel.app" / "Contents" / "MacOS" /
                      "vokra-daxel",
                  "the installed program");
    }
    // Check, install and remove make 3 + 3 lines before the removal's own, which is why the tests
    // start at index 6.
    std::vector<Command> install_then_remove_everything() {
        return {check(), Command{Command::Install{"com.vokra.basso"}},
                Command{Command::RemoveEverything{}}};
    }
};

TEST_F(RemoveEverythingTest, EverythingGoesAndEveryLaterViewSaysSo) {
    const std::vector<Event> events = run(install_then_remove_everything());
    const Lines got = lines_of(events);
    EXPECT_EQ((Lines{got.begin() + 6, got.end()}),
              (Lines{"Busy Removing everything…", "View removed", "Idle"}));
    EXPECT_TRUE(installed_ids(last_view(events)).empty());
    // The home folder goes too. The plugin folders are left with nothing in them.
    EXPECT_FALSE(exists_itself(places.home));
    EXPECT_TRUE(tree(places.clap).empty());
    EXPECT_TRUE(tree(places.vst3).empty());
    EXPECT_FALSE(exists_itself(*computer.user_home / "Applications" / "Vokra Daxel.app"));
}

TEST_F(RemoveEverythingTest, LaterCommandsWriteNothingAndAskTheServiceNothing) {
    std::size_t asked = 0;
    {
        // A live worker lets the test check the removal's end before sending more commands.
        LiveWorker worker(Workplace{places, service.base(), computer});
        for (Command& command : install_then_remove_everything()) worker.send(command);
        const Lines removal = worker.until_idle(3);
        ASSERT_EQ(removal.back(), "Idle");
        ASSERT_EQ(removal[removal.size() - 2], "View removed");
        // The number of requests once the removal has ended. Nothing after it may add to this.
        asked = requests_so_far();

        worker.send(check());
        worker.send(Command{Command::Install{"com.vokra.basso"}});
        worker.send(Command{Command::InstallAll{}});
        worker.send(Command{Command::SetFormats{{Format::Clap}}});
        worker.send(Command{Command::SetUp{}});
        worker.send(Command{Command::RemoveEverything{}});
        // Every View now says removed. InstallAll sends no Busy here, just its View and Idle.
        EXPECT_EQ(worker.until_idle(6),
                  (Lines{"Busy Looking for updates…", "View removed", "Idle",
                         "Busy Installing Vokra Basso…", "View removed", "Idle", "View removed",
                         "Idle", "Busy Changing the plugin formats…", "View removed", "Idle",
                         "Busy Setting up… Windows will ask once.", "View removed", "Idle",
                         "Busy Removing everything…", "View removed", "Idle"}));
    }
    // The worker was joined at the end of the block, so all its requests are counted by now.
    EXPECT_EQ(requests_so_far(), asked);
    EXPECT_FALSE(exists_itself(places.home));
    EXPECT_FALSE(exists_itself(*computer.user_home / "Applications" / "Vokra Daxel.app"));
    EXPECT_TRUE(tree(places.clap).empty());
}

TEST_F(RemoveEverythingTest, HomeFolderHoldingTheUsersFileStaysWithIt) {
    // A file of the user's own in the home folder.
    make_file(places.home / "my-notes.txt", "mine");
    const std::vector<Event> events = run(install_then_remove_everything());
    EXPECT_TRUE(last_view(events).removed);
    // Only the user's file is left in the home folder.
    EXPECT_EQ(tree(places.home), (std::map<std::string, std::string>{{"my-notes.txt", "mine"}}));
}

TEST_F(RemoveEverythingTest, RemovalThatFailsLeavesEverythingInPlaceAndOffersItAgain) {
    // A live worker lets the test break the state between commands.
    LiveWorker worker(Workplace{places, service.base(), computer});
    worker.send(check());
    worker.send(Command{Command::Install{"com.vokra.basso"}});
    ASSERT_EQ(worker.until_idle(2).back(), "Idle");
    // The state can't be written once the first product is taken out.
    fs::create_directories(places.home / "state.json.partial");
    // The removal fails: Busy, Failed, then a View that is not marked removed, and Idle.
    worker.send(Command{Command::RemoveEverything{}});
    const Lines got = worker.until_idle(1);
    ASSERT_EQ(got.size(), 4u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "Busy Removing everything…");
    EXPECT_TRUE(got[1].starts_with("Failed ")) << got[1];
    EXPECT_EQ(got[2], "View");
    EXPECT_EQ(got[3], "Idle");
    // What was taken out before the failure stays out; the rest and the folders stay.
    EXPECT_TRUE(exists_itself(places.home / "state.json"));
    EXPECT_FALSE(tree(places.content).empty());
    EXPECT_TRUE(exists_itself(*computer.user_home / "Applications" / "Vokra Daxel.app"));

    // Mended, the removal is offered again and goes through.
    fs::remove(places.home / "state.json.partial");
    // With the folder gone, the same command now removes everything.
    worker.send(Command{Command::RemoveEverything{}});
    EXPECT_EQ(worker.until_idle(1), (Lines{"Busy Removing everything…", "View removed", "Idle"}));
}

}  // namespace
}  // namespace vokra_daxel::gui
