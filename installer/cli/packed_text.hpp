#pragma once
// A long text held deflated while it is made, and expanded once it is wanted whole: an answer of
// many records costs a tenth of its size while the engine still holds what it was made from.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vokra_daxel {

class PackedText {
public:
    PackedText();
    ~PackedText();
    PackedText(PackedText&& other) noexcept;
    PackedText& operator=(PackedText&& other) noexcept;
    PackedText(const PackedText& other);
    PackedText& operator=(const PackedText& other);

    // Adds bytes at the end. Throws std::bad_alloc when memory runs out.
    void append(std::string_view bytes);
    // The whole text, with room for `spare` more bytes; nothing can be appended after.
    std::string unpack(std::size_t spare = 0) &&;
    // The length of the whole text.
    std::size_t size() const { return size_; }

private:
    void pack(bool last);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::string pending_;  // not deflated yet
    std::string packed_;
    std::size_t size_ = 0;
};

}  // namespace vokra_daxel
