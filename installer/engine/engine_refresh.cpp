#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "index/verify.hpp"
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

namespace {

// No answer can make a refresh hold more than this in memory; a longer body counts as an answer
// that broke off.
constexpr std::size_t longest_index = std::size_t{256} << 20;
constexpr std::size_t longest_signature = std::size_t{64} << 10;

// The service could not be reached or its answer broke off: why.
struct Offline {
    std::string text;
};

// The whole body of one file of the service, or why the service is offline, or the error of an
// answer with a status outside 2xx.
Result<std::variant<std::string, Offline>> fetch_whole(Source& source, std::string_view path,
                                                       std::size_t limit) {
    auto body = source.fetch(path);
    if (!body) {
        if (body.error().is<Error::Unreachable>())
            return Offline{body.error().as<Error::Unreachable>().detail};
        return std::unexpected(std::move(body).error());
    }
    auto bytes = read_all(**body, limit);
    if (!bytes) return Offline{std::move(bytes).error().text};
    return std::move(*bytes);
}

}  // namespace

Result<IndexStatus> Engine::refresh() {
    const auto offline = [this](Offline why) {
        return IndexStatus{false, std::move(why.text), state.last_sequence};
    };

    TRY_ASSIGN(auto index_answer, fetch_whole(source, "index.json", longest_index));
    if (auto* why = std::get_if<Offline>(&index_answer)) return offline(std::move(*why));
    TRY_ASSIGN(auto signature_answer, fetch_whole(source, "index.sig", longest_signature));
    if (auto* why = std::get_if<Offline>(&signature_answer)) return offline(std::move(*why));

    // The accepted index keeps the bytes of "index.json": they are handed over, not copied.
    auto accepted = vokra_daxel_index::verify(std::move(std::get<std::string>(index_answer)),
                                              std::get<std::string>(signature_answer), trusted_keys,
                                              state.last_sequence);
    if (!accepted) return std::unexpected(Error{Error::Index{std::move(accepted).error()}});

    state.last_sequence = accepted->sequence;
    index = std::move(*accepted);
    TRY(write_state());
    return IndexStatus{true, std::nullopt, state.last_sequence};
}

Result<void> Engine::need_index() {
    TRY_ASSIGN(const IndexStatus status, refresh());
    if (status.offline && !index)
        return std::unexpected(Error{Error::Unreachable{*status.offline}});
    return {};
}

}  // namespace vokra_daxel
