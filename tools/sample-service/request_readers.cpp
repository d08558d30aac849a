/*
 * Turns request bodies into protocol records with the JSON reader from base. Each record reader
 * declares a table of member names with a required flag. It hands read_record a callback that
 * receives the index in that table of the member being read, and the callback reads that member's
 * value into the record. read_body adds the nesting limit and requires the whole body to be one
 * document. Optional members may also be given as null, read through read_nullable.
 */
#include "tools/sample-service/request_readers.hpp"

#include <utility>

namespace vokra_daxel_sample_service {

namespace {
namespace feedback = vokra_daxel_protocol::feedback;

// One whole body: the record, then nothing but white space.
template <class F>
auto read_body(std::string_view body, F&& read_root) {
    return json::read_document(body, std::forward<F>(read_root), json::depth_limit);
}

json::ReadResult<feedback::InstalledProduct> read_installed(json::Reader& in) {
    // Both members are strings, so one ternary on the index picks which one to fill.
    static constexpr json::Field fields[] = {{"id", true}, {"version", true}};
    feedback::InstalledProduct product;
    TRY(in.read_record("struct InstalledProduct", fields, [&](std::size_t field) {
        return json::assign(field == 0 ? product.id : product.version, in.read_string());
    }));
    return product;
}

json::ReadResult<feedback::Context> read_context(json::Reader& in) {
    static constexpr json::Field fields[] = {
        {"daxel_version", true}, {"platform", true},  {"os", true},
        {"formats", true},       {"installed", true}, {"last_problem", false}};
    feedback::Context context;
    // Each case number is the member's place in the fields table above, and default stands for the
    // last one, last_problem. Reordering the table means renumbering the cases.
    TRY(in.read_record("struct Context", fields, [&](std::size_t field) -> json::ReadResult<void> {
        switch (field) {
            case 0: return json::assign(context.daxel_version, in.read_string());
            case 1: return json::assign(context.platform, in.read_string());
            case 2: return json::assign(context.os, in.read_string());
            case 3:
                return json::assign(context.formats,
                                    in.read_list([&] { return in.read_string(); }));
            case 4:
                // Each list element is a nested record read by read_installed.
                return json::assign(context.installed,
                                    in.read_list([&] { return read_installed(in); }));
            default:
                return json::assign(context.last_problem,
                                    in.read_nullable([&] { return in.read_string(); }));
        }
    }));
    return context;
}

json::ReadResult<feedback::Post> read_post_record(json::Reader& in) {
    static constexpr json::Field fields[] = {
        {"install_id", true}, {"thread", false}, {"about", true},  {"name", false},
        {"email", false},     {"text", true},    {"context", true}};
    feedback::Post post;
    TRY(in.read_record("struct Post", fields, [&](std::size_t field) -> json::ReadResult<void> {
        // Shared by name and email, which are both nullable strings.
        const auto optional_text = [&] {
            return in.read_nullable([&] { return in.read_string(); });
        };
        switch (field) {
            case 0: return json::assign(post.install_id, in.read_string());
            // A null thread leaves post.thread empty, which the board takes as opening a new
            // thread.
            case 1:
                return json::assign(post.thread, in.read_nullable([&] { return in.read_i64(); }));
            case 2: return json::assign(post.about, in.read_string());
            case 3: return json::assign(post.name, optional_text());
            case 4: return json::assign(post.email, optional_text());
            case 5: return json::assign(post.text, in.read_string());
            // The context is a nested record with its own required members, read by read_context.
            default: return json::assign(post.context, read_context(in));
        }
    }));
    return post;
}

// A record of one required text member.
json::ReadResult<std::string> read_one_text(json::Reader& in, std::string_view expected,
                                            std::string_view name) {
    // This table is not static like the others, because the member name comes from the caller.
    const json::Field fields[] = {{name, true}};
    std::string text;
    TRY(in.read_record(expected, fields,
                       [&](std::size_t) { return json::assign(text, in.read_string()); }));
    return text;
}
}  // namespace

json::ReadResult<feedback::Post> read_post(std::string_view body) {
    return read_body(body, read_post_record);
}

json::ReadResult<feedback::ThreadsQuery> read_threads_query(std::string_view body) {
    // The query has one member, so it is read as a single string and wrapped into ThreadsQuery
    // afterwards.
    TRY_ASSIGN(std::string install_id, read_body(body, [](json::Reader& in) {
                   return read_one_text(in, "struct ThreadsQuery", "install_id");
               }));
    return feedback::ThreadsQuery{std::move(install_id)};
}

json::ReadResult<MakerReply> read_maker_reply(std::string_view body) {
    return read_body(body, [](json::Reader& in) -> json::ReadResult<MakerReply> {
        static constexpr json::Field fields[] = {{"thread", true}, {"text", true}};
        MakerReply reply;
        TRY(in.read_record("struct MakerReply", fields, [&](std::size_t field) {
            // The thread number is read as a signed 64-bit integer. Whether that thread exists is
            // checked by the board, not here.
            return field == 0 ? json::assign(reply.thread, in.read_i64())
                              : json::assign(reply.text, in.read_string());
        }));
        return reply;
    });
}

// Reads the same one-member shape as the threads query, under its own record name.
json::ReadResult<std::string> read_withdrawal(std::string_view body) {
    return read_body(body, [](json::Reader& in) {
        return read_one_text(in, "struct Withdrawal", "install_id");
    });
}

json::ReadResult<FaultRequest> read_fault_request(std::string_view body) {
    return read_body(body, [](json::Reader& in) -> json::ReadResult<FaultRequest> {
        static constexpr json::Field fields[] = {{"path", true}, {"status", true}};
        FaultRequest fault;
        TRY(in.read_record("struct FaultRequest", fields, [&](std::size_t field) {
            // A null status is kept as an empty optional, which set_fault takes as giving the path
            // its normal answer back.
            return field == 0 ? json::assign(fault.path, in.read_string())
                              : json::assign(fault.status,
                                             in.read_nullable([&] { return in.read_i64(); }));
        }));
        return fault;
    });
}

}  // namespace vokra_daxel_sample_service
