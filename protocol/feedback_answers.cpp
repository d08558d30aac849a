/*
 * Turns the service's JSON answers into Posted, Message, TesterThread and Threads values. Each
 * reader lists its fields with a required flag and hands read_record a callback. The callback
 * receives the index of the field just met and reads its value into the matching member.
 * TesterThread and Threads call the readers below them through read_list, so reading one Threads
 * answer reads every nested thread and message.
 */
#include "protocol/feedback.hpp"

#include "protocol/read_helpers.hpp"

namespace vokra_daxel_protocol::feedback {

json::ReadResult<Posted> Posted::from_json(json::Reader& in) {
    static constexpr json::Field fields[] = {{"thread", true}, {"message", true}};
    Posted posted;
    TRY(in.read_record("struct Posted", fields, [&](std::size_t field) {
        // Index 0 is thread and anything else is message, matching the order in the fields table.
        return json::assign(field == 0 ? posted.thread : posted.message, in.read_i64());
    }));
    return posted;
}

json::ReadResult<Message> Message::from_json(json::Reader& in) {
    static constexpr json::Field fields[] = {
        {"id", true}, {"at", true}, {"from_vokra", true}, {"text", true}};
    Message message;
    TRY(in.read_record("struct Message", fields, [&](std::size_t field) -> json::ReadResult<void> {
        switch (field) {
            case 0: return json::assign(message.id, in.read_i64());
            case 1: return json::assign(message.at, in.read_i64());
            case 2: return json::assign(message.from_vokra, in.read_bool());
            // Only index 3 reaches the default, which reads text.
            default: return json::assign(message.text, in.read_string());
        }
    }));
    return message;
}

json::ReadResult<TesterThread> TesterThread::from_json(json::Reader& in) {
    static constexpr json::Field fields[] = {
        {"id", true}, {"about", false}, {"created", true}, {"read", false}, {"messages", false}};
    // Optional fields absent from the input keep these defaults: an empty about, read false and no
    // messages.
    TesterThread thread;
    TRY(in.read_record(
        "struct TesterThread", fields, [&](std::size_t field) -> json::ReadResult<void> {
            switch (field) {
                case 0: return json::assign(thread.id, in.read_i64());
                case 1: return json::assign(thread.about, in.read_string());
                case 2: return json::assign(thread.created, in.read_i64());
                case 3: return json::assign(thread.read, in.read_bool());
                default:
                    return json::assign(thread.messages,
                                        in.read_list([&] { return Message::from_json(in); }));
            }
        }));
    return thread;
}

json::ReadResult<Threads> Threads::from_json(json::Reader& in) {
    static constexpr json::Field fields[] = {{"threads", false}};
    Threads threads;
    // With a single field in the table the index needs no check.
    TRY(in.read_record("struct Threads", fields, [&](std::size_t) {
        return json::assign(threads.threads,
                            in.read_list([&] { return TesterThread::from_json(in); }));
    }));
    return threads;
}

}  // namespace vokra_daxel_protocol::feedback
