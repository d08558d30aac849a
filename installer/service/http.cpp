#include "installer/service/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "base/json_writer.hpp"
#include "installer/core/constants.hpp"
#include "installer/service/status_text.hpp"
#include "protocol/read_helpers.hpp"

namespace vokra_daxel {

namespace {
// The body is buffered up to about this many bytes before the transfer pauses for the reader.
constexpr std::size_t pause_threshold = 1024 * 1024;
// The most the client receives in one go: large reads mean fewer calls and polls.
constexpr long receive_buffer_size = 512 * 1024;
constexpr long connect_timeout_ms = 15'000;
constexpr long max_redirects = 10;
// The most a feedback answer may hold, counted after gzip decoding.
constexpr std::size_t answer_limit = 10'485'760;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The scheme of an absolute address in lower case, or nothing for a relative reference.
std::optional<std::string> scheme_of(std::string_view address) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (address.empty() || !letter(address.front())) return std::nullopt;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (c == ':') {
            std::string scheme(address.substr(0, i));
            std::transform(scheme.begin(), scheme.end(), scheme.begin(), ascii_lower);
            return scheme;
        }
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

const char* nonempty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}
}  // namespace

// A multi handle with its one easy handle. The multi handle keeps the open connections, so
// handing the pair from one request to the next reuses them.
struct Connection {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    static std::unique_ptr<Connection> create() {
        if (!curl_ready()) return nullptr;
        auto connection = std::make_unique<Connection>();
        connection->multi = curl_multi_init();
        connection->easy = curl_easy_init();
        if (connection->multi == nullptr || connection->easy == nullptr) return nullptr;
        return connection;
    }
};

// Holds the connection of an Http while no request uses it. A body gives the connection back
// when it ends, from whichever thread reads it.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ~ConnectionSlot() { delete idle_.exchange(nullptr); }

    std::unique_ptr<Connection> take() {
        return std::unique_ptr<Connection>(idle_.exchange(nullptr));
    }
    void give(std::unique_ptr<Connection> connection) {
        delete idle_.exchange(connection.release());
    }

private:
    std::atomic<Connection*> idle_{nullptr};
};

namespace {

// One request and the pull stream of its answer's body. The transfer advances only while the
// reader asks for bytes; it pauses once a small buffer is full.
class HttpBody final : public Body {
public:
    HttpBody(std::shared_ptr<ConnectionSlot> slot, std::unique_ptr<Connection> connection)
        : slot_(std::move(slot)), connection_(std::move(connection)) {}
    HttpBody(const HttpBody&) = delete;
    HttpBody& operator=(const HttpBody&) = delete;

    ~HttpBody() override {
        if (added_) curl_multi_remove_handle(connection_->multi, connection_->easy);
        curl_slist_free_all(headers_);
        slot_->give(std::move(connection_));
    }

    // Sends the request (a POST of json when given, else a GET) and waits for the final
    // answer's head. Gives the transport's failure text when no answer came.
    std::expected<void, std::string> start(const std::string& url, const std::string* json,
                                           const HttpTestSettings& settings, bool document) {
        if (json != nullptr) request_body_ = *json;
        limits_ = settings;
        document_ = document;
        started_ = std::chrono::steady_clock::now();
        window_start_ = started_;
        if (!configure(url, json != nullptr, settings)) return std::unexpected(failure_text());
        if (curl_multi_add_handle(connection_->multi, connection_->easy) != CURLM_OK)
            return std::unexpected(std::string("the HTTP client could not start the request"));
        added_ = true;
        drive_until([this] { return head_done_; });
        if (!head_done_) {
            if (result_ != CURLE_OK) return std::unexpected(failure_text());
            long code = 0;
            curl_easy_getinfo(connection_->easy, CURLINFO_RESPONSE_CODE, &code);
            head_done_ = true;
            status_ = code;
        }
        return {};
    }

    long status() const { return status_; }

    // The length the final head announced, unless the body is encoded (gzip): then it counts
    // the encoded bytes, not those read.
    std::optional<std::size_t> size_hint() const override {
        curl_off_t length = -1;
        if (head_encoded_ ||
            curl_easy_getinfo(connection_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
                CURLE_OK ||
            length < 0)
            return std::nullopt;
        return static_cast<std::size_t>(length);
    }

    // The client writes what arrives straight into `out` while it fits; only what does not
    // is kept in the pending bytes, which the next read hands out first.
    std::expected<std::size_t, ReadError> read(std::span<char> out) override {
        if (out.empty()) return 0;
        if (available() == 0) {
            pending_.clear();
            pending_start_ = 0;
            target_ = out;
            delivered_ = 0;
            struct Forget {
                HttpBody* self;
                ~Forget() { self->target_ = {}; }
            } forget{this};
            while (delivered_ == 0 && available() == 0) {
                if (paused_) {
                    paused_ = false;
                    const CURLcode resumed = curl_easy_pause(connection_->easy, CURLPAUSE_CONT);
                    if (resumed != CURLE_OK && !done_) {
                        done_ = true;
                        result_ = resumed;
                    }
                    continue;
                }
                if (done_) {
                    if (result_ == CURLE_OK) return 0;
                    return std::unexpected(ReadError{failure_text()});
                }
                drive_until([this] { return delivered_ > 0 || available() > 0 || paused_; });
            }
            if (delivered_ > 0) return delivered_;
        }
        const std::size_t count = std::min(out.size(), available());
        std::memcpy(out.data(), pending_.data() + pending_start_, count);
        pending_start_ += count;
        return count;
    }

private:
    std::size_t available() const { return pending_.size() - pending_start_; }

    template <class T>
    bool set(CURLoption option, T value) {
        if (result_ != CURLE_OK) return false;
        result_ = curl_easy_setopt(connection_->easy, option, value);
        return result_ == CURLE_OK;
    }

    bool configure(const std::string& url, bool post, const HttpTestSettings& settings) {
        CURL* easy = connection_->easy;
        curl_easy_reset(easy);
        const std::string agent = "Vokra-Daxel/" + std::string(program_version);
        set(CURLOPT_ERRORBUFFER, error_);
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, max_redirects);
        set(CURLOPT_USERAGENT, agent.c_str());
        set(CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
        set(CURLOPT_BUFFERSIZE, receive_buffer_size);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &HttpBody::on_progress);
        set(CURLOPT_XFERINFODATA, this);
        set(CURLOPT_ACCEPT_ENCODING, "gzip");
        set(CURLOPT_PATH_AS_IS, 1L);
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_HEADERFUNCTION, &HttpBody::on_header);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &HttpBody::on_write);
        set(CURLOPT_WRITEDATA, this);
        if (!settings.ca_file.empty()) set(CURLOPT_CAINFO, settings.ca_file.c_str());
        // The client reads only the lower-case variable for plain http; the upper-case one
        // counts as well.
        if (scheme_of(url) == "http" && nonempty_env("http_proxy") == nullptr) {
            if (const char* proxy = nonempty_env("HTTP_PROXY")) set(CURLOPT_PROXY, proxy);
        }
        if (post) {
            headers_ = curl_slist_append(headers_, "Content-Type: application/json; charset=utf-8");
            set(CURLOPT_HTTPHEADER, headers_);
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
            set(CURLOPT_POSTFIELDS, request_body_.c_str());
        }
        return result_ == CURLE_OK;
    }

    std::string failure_text() const {
        if (!own_failure_.empty()) return own_failure_;
        if (error_[0] != '\0') return error_;
        return curl_easy_strerror(result_);
    }

    // Advances the transfer until ready() holds or the transfer has ended. The time before the
    // call, when nobody asked for bytes, never counts as a stall.
    template <class Ready>
    void drive_until(Ready ready) {
        last_progress_ = std::chrono::steady_clock::now();
        // The slow window counts only time spent waiting for the service, not the reader's.
        if (left_at_) window_start_ += last_progress_ - *left_at_;
        struct Leave {
            HttpBody* self;
            ~Leave() { self->left_at_ = std::chrono::steady_clock::now(); }
        } leave{this};
        while (true) {
            int running = 0;
            const CURLMcode code = curl_multi_perform(connection_->multi, &running);
            // Told here, on this side of the client: no exception may cross it.
            if (out_of_memory_) throw std::bad_alloc();
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(connection_->multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done_ = true;
                    result_ = message->data.result;
                }
            }
            if (code != CURLM_OK && !done_) {
                done_ = true;
                result_ = CURLE_RECV_ERROR;
                own_failure_ = curl_multi_strerror(code);
            }
            if (done_ || ready()) return;
            curl_multi_poll(connection_->multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Watches the heads that arrive: notes the status, refuses a redirect from https to
    // http, and marks the final head, the one no redirect follows.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count,
                                 void* user) noexcept {
        return caught(user, 0, [&] { return take_header(data, size, count, user); });
    }
    static std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<HttpBody*>(user);
        const std::size_t length = size * count;
        self->last_progress_ = std::chrono::steady_clock::now();
        self->head_bytes_ += length;
        if (self->head_done_) return length;
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            const std::size_t space = line.find(' ');
            long code = 0;
            if (space != std::string_view::npos)
                std::from_chars(line.data() + space + 1, line.data() + line.size(), code);
            self->head_status_ = code;
            self->head_location_.clear();
            self->head_encoded_ = false;
        } else if (starts_with_ignoring_case(line, "content-encoding:")) {
            const std::string_view coding = trim(line.substr(17));
            self->head_encoded_ = !coding.empty() && !starts_with_ignoring_case(coding, "identity");
        } else if (starts_with_ignoring_case(line, "location:")) {
            if (self->head_location_.empty()) self->head_location_ = trim(line.substr(9));
        } else if (trim(line).empty()) {
            if (self->head_status_ < 200) return length;
            const bool redirect = self->head_status_ >= 300 && self->head_status_ < 400 &&
                                  !self->head_location_.empty();
            if (!redirect) {
                self->head_done_ = true;
                self->status_ = self->head_status_;
            } else if (!self->redirect_allowed()) {
                self->own_failure_ =
                    "refused to follow a redirect from https to " + self->head_location_;
                return 0;
            }
        }
        return length;
    }

    // A redirect from an https address may only lead to another https address.
    bool redirect_allowed() const {
        char* current = nullptr;
        curl_easy_getinfo(connection_->easy, CURLINFO_EFFECTIVE_URL, &current);
        if (current == nullptr || scheme_of(current) != "https") return true;
        const auto target = scheme_of(head_location_);
        return !target || *target == "https";
    }

    // Every byte moved either way, heads included.
    std::uint64_t moved() const {
        return static_cast<std::uint64_t>(received_ + sent_) + head_bytes_;
    }

    // What a callback gives, or `stop` (which ends the transfer) when memory runs out in it: the
    // client calls back from C, which no exception may cross; it is told once the client
    // returns.
    template <class Result, class Work>
    static Result caught(void* user, Result stop, Work work) noexcept {
        try {
            return work();
        } catch (const std::bad_alloc&) {
            static_cast<HttpBody*>(user)->out_of_memory_ = true;
            return stop;
        }
    }

    // Ends the transfer with the text; for the progress callback.
    int give_up(std::string text) {
        own_failure_ = std::move(text);
        return 1;
    }

    // Ends a transfer that has moved no byte either way for the stall limit, one that moves
    // too few bytes over the slow window, one whose final head is too late, and a small
    // document that takes too long as a whole.
    static int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                           curl_off_t sent) noexcept {
        return caught(user, 1, [&] { return take_progress(user, received, sent); });
    }
    static int take_progress(void* user, curl_off_t received, curl_off_t sent) {
        auto* self = static_cast<HttpBody*>(user);
        const HttpTestSettings& limits = self->limits_;
        const auto now = std::chrono::steady_clock::now();
        if (received != self->received_ || sent != self->sent_) {
            self->received_ = received;
            self->sent_ = sent;
            self->last_progress_ = now;
        } else if (now - self->last_progress_ >= limits.stall_limit) {
            return self->give_up("no data arrived for " +
                                 std::to_string(limits.stall_limit.count()) + " seconds");
        }
        if (now - self->window_start_ >= limits.slow_window) {
            const auto seconds = static_cast<std::uint64_t>(limits.slow_window.count());
            if (self->moved() - self->window_moved_ < limits.slow_bytes_per_second * seconds) {
                return self->give_up("less than " + std::to_string(limits.slow_bytes_per_second) +
                                     " bytes a second arrived for " + std::to_string(seconds) +
                                     " seconds");
            }
            self->window_start_ = now;
            self->window_moved_ = self->moved();
        }
        if (!self->head_done_ && now - self->started_ >= limits.head_limit) {
            return self->give_up("no answer arrived within " +
                                 std::to_string(limits.head_limit.count()) + " seconds");
        }
        if (self->document_ && now - self->started_ >= limits.document_limit) {
            return self->give_up("the answer took longer than " +
                                 std::to_string(limits.document_limit.count()) + " seconds");
        }
        return 0;
    }

    // Bytes go straight into the reader's room while they fit and nothing waits before them.
    // A piece that does not fit waits in the pending bytes, and the transfer pauses behind it;
    // between reads (while the head arrives) pending bytes are taken up to the threshold.
    static std::size_t on_write(char* data, std::size_t size, std::size_t count,
                                void* user) noexcept {
        return caught(user, 0, [&] { return take_data(data, size, count, user); });
    }
    static std::size_t take_data(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<HttpBody*>(user);
        const std::size_t length = size * count;
        if (length == 0) return 0;
        if (self->available() == 0 && length <= self->target_.size() - self->delivered_) {
            std::memcpy(self->target_.data() + self->delivered_, data, length);
            self->delivered_ += length;
            return length;
        }
        const bool reading = !self->target_.empty();
        if (self->available() >= (reading ? 1 : pause_threshold)) {
            self->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->pending_.append(data, length);
        return length;
    }

    std::shared_ptr<ConnectionSlot> slot_;
    std::unique_ptr<Connection> connection_;
    curl_slist* headers_ = nullptr;
    std::string request_body_;
    bool added_ = false;
    char error_[CURL_ERROR_SIZE] = {};
    std::string own_failure_;
    bool out_of_memory_ = false;  // a callback ran out of memory

    long head_status_ = 0;
    std::string head_location_;
    bool head_encoded_ = false;  // the head names a content encoding
    bool head_done_ = false;
    long status_ = 0;

    HttpTestSettings limits_;
    bool document_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_progress_;
    std::chrono::steady_clock::time_point window_start_;
    std::optional<std::chrono::steady_clock::time_point> left_at_;
    std::uint64_t window_moved_ = 0;
    curl_off_t received_ = 0;
    curl_off_t sent_ = 0;
    std::uint64_t head_bytes_ = 0;

    std::span<char> target_;  // the room of the read under way
    std::size_t delivered_ = 0;
    std::string pending_;
    std::size_t pending_start_ = 0;
    bool paused_ = false;
    bool done_ = false;
    CURLcode result_ = CURLE_OK;
};

Result<std::unique_ptr<HttpBody>> send(const std::shared_ptr<ConnectionSlot>& idle,
                                       const HttpTestSettings& settings, const std::string& url,
                                       const std::string* json, bool document) {
    // The client would guess a scheme for an address without one; only http and https count.
    if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://"))
        return std::unexpected(Error{Error::Unreachable{"not an http or https address: " + url}});
    auto connection = idle->take();
    if (!connection) connection = Connection::create();
    if (!connection)
        return std::unexpected(Error{Error::Unreachable{"the HTTP client could not be set up"}});
    auto body = std::make_unique<HttpBody>(idle, std::move(connection));
    const auto started = body->start(url, json, settings, document);
    if (!started) return std::unexpected(Error{Error::Unreachable{started.error()}});
    return body;
}

bool success(long status) { return status >= 200 && status <= 299; }
bool refusal(long status) { return status >= 400 && status <= 499; }

// Reads a whole JSON answer as the record; the failure's text when it can't.
template <class Record>
std::expected<Record, std::string> read_record(Body& body) {
    auto bytes = read_all(body, answer_limit);
    if (!bytes) return std::unexpected(bytes.error().text);
    auto record = vokra_daxel_protocol::read_answer<Record>(*bytes);
    if (!record) return std::unexpected("json: " + record.error().text());
    return std::move(*record);
}

// Posts a JSON request and reads its answer: Record on 2xx, the refusal on 4xx.
template <class Record, class Request>
Result<std::variant<Record, vokra_daxel_protocol::Refused>> post_json(
    const std::shared_ptr<ConnectionSlot>& idle, const HttpTestSettings& settings,
    const std::string& url, const Request& request) {
    const std::string json = vokra_daxel_base::pretty_json(request);
    TRY_ASSIGN(auto body, send(idle, settings, url, &json, true));
    const long status = body->status();
    if (success(status)) {
        auto record = read_record<Record>(*body);
        if (!record) return std::unexpected(Error{Error::AnsweredWrongly{record.error()}});
        return std::move(*record);
    }
    if (refusal(status)) {
        auto refused = read_record<vokra_daxel_protocol::Refused>(*body);
        if (!refused)
            return std::unexpected(
                Error{Error::AnsweredWrongly{status_text(status) + ": " + refused.error()}});
        return std::move(*refused);
    }
    return std::unexpected(Error{Error::AnsweredWrongly{url + ": " + status_text(status)}});
}

}  // namespace

Http::Http(std::string_view base) : Http(base, HttpTestSettings{}) {}

Http::Http(std::string_view base, HttpTestSettings test_settings)
    : base_(base), settings_(std::move(test_settings)), idle_(std::make_shared<ConnectionSlot>()) {
    if (base_.empty() || base_.back() != '/') base_ += '/';
}

Result<std::unique_ptr<Body>> Http::fetch(std::string_view path) {
    const std::string url = base_ + std::string(path);
    // The index and its signature are small documents, read whole; archives may take long.
    const bool document = path == "index.json" || path == "index.sig";
    TRY_ASSIGN(auto body, send(idle_, settings_, url, nullptr, document));
    if (!success(body->status()))
        return std::unexpected(
            Error{Error::AnsweredWrongly{url + ": " + status_text(body->status())}});
    return std::unique_ptr<Body>(std::move(body));
}

Result<PostAnswer> Http::post_feedback(const vokra_daxel_protocol::feedback::Post& post) {
    return post_json<vokra_daxel_protocol::feedback::Posted>(idle_, settings_, base_ + "feedback",
                                                             post);
}

Result<std::vector<vokra_daxel_protocol::feedback::TesterThread>> Http::feedback_threads(
    std::string_view install_id) {
    TRY_ASSIGN(auto answer,
               post_json<vokra_daxel_protocol::feedback::Threads>(
                   idle_, settings_, base_ + "feedback/threads",
                   vokra_daxel_protocol::feedback::ThreadsQuery{std::string(install_id)}));
    if (auto* refused = std::get_if<vokra_daxel_protocol::Refused>(&answer))
        return std::unexpected(Error{Error::Refused{std::move(*refused)}});
    return std::move(std::get<vokra_daxel_protocol::feedback::Threads>(answer).threads);
}

}  // namespace vokra_daxel
