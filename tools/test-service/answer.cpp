/*
 * Builds the canned HTTP answers of a test service: plain bytes, JSON, gzip, deliberately
 * corrupted gzip, redirects, bodies produced from offsets and endless chunked bodies. The static
 * builders set the body and status, and header, chunked, cut_short and stall return the same
 * Answer so they can be chained onto them. Generated bodies are computed byte by byte from their
 * offset by generated_byte, so any range can be filled or checked without storing it. gzip_encode
 * compresses a whole string in one zlib call and throws std::runtime_error on failure.
 */
#include "tools/test-service/answer.hpp"

#include <zlib.h>

#include <stdexcept>

namespace vokra_daxel_test_service {

Answer Answer::bytes(int status, std::string body, std::string content_type) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.content_type = std::move(content_type);
    return answer;
}

Answer Answer::json(int status, std::string body) {
    return bytes(status, std::move(body), "application/json");
}

Answer Answer::gzip(int status, std::string_view plain) {
    return bytes(status, gzip_encode(plain)).header("Content-Encoding", "gzip");
}

// Flips up to 8 bytes from the middle of the compressed body, stopping at its end. XOR with 0x5A
// changes every byte it touches, so the result no longer decompresses correctly.
Answer Answer::corrupt_gzip(int status, std::string_view plain) {
    Answer answer = gzip(status, plain);
    const std::size_t middle = answer.body.size() / 2;
    for (std::size_t i = middle; i < middle + 8 && i < answer.body.size(); ++i)
        answer.body[i] = static_cast<char>(answer.body[i] ^ 0x5A);
    return answer;
}

Answer Answer::redirect(int status, std::string location) {
    return bytes(status, {}).header("Location", std::move(location));
}

// No body is stored; the size is recorded and the bytes come from generated_byte.
Answer Answer::generated(std::uint64_t size) {
    Answer answer;
    answer.generated_size = size;
    return answer;
}

// An endless body has no length to declare, so its framing is set to chunked.
Answer Answer::endless_body() {
    Answer answer;
    answer.endless = true;
    answer.framing = Framing::Chunked;
    return answer;
}

Answer& Answer::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Answer& Answer::chunked() {
    framing = Framing::Chunked;
    return *this;
}

Answer& Answer::cut_short(std::uint64_t after) {
    cut_after = after;
    return *this;
}

Answer& Answer::stall(std::uint64_t after) {
    stall_after = after;
    return *this;
}

char generated_byte(std::uint64_t offset) {
    // Keeps the low 8 bits; offset 1 gives 131 and offset 2 gives 262 & 0xFF = 6.
    return static_cast<char>((offset * 131 + (offset >> 16)) & 0xFF);
}

void fill_generated(std::uint64_t offset, char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = generated_byte(offset + i);
}

std::string gzip_encode(std::string_view plain) {
    z_stream stream{};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the whole output, so a single deflate call with Z_FINISH can
    // finish the stream.
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // The result is checked only after deflateEnd, so the stream's memory is released before a
    // failure throws.
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace vokra_daxel_test_service
