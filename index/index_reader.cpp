/*
 * Reads "index.json" into Index records, with one record reader per struct nested from Index
 * through Product, Version and Build down to Part. Texts come back as views of the shared
 * IndexTexts bytes, or of its copies, so every reader takes that IndexTexts and passes it down.
 * Both public readers go through one template that hands each product to a callback as soon as it
 * is read: read_checked_index uses it to feed IndexCheck during the read, while read_index passes
 * a callback that does nothing.
 */
#include <array>

#include "index/index.hpp"

namespace vokra_daxel_index {

using json::Field;
using json::Reader;
using json::ReadResult;

namespace {

ReadResult<std::optional<Text>> optional_text(Reader& r, IndexTexts& t) {
    return r.read_nullable([&]() -> ReadResult<Text> { return r.read_string_view(t.copies); });
}

// read_string_view is given the copies deque for texts it can't view in place, so every text
// returned stays valid while the IndexTexts lives.
ReadResult<Text> text(Reader& r, IndexTexts& t) { return r.read_string_view(t.copies); }

ReadResult<std::vector<std::string_view>> texts(Reader& r, IndexTexts& t) {
    return r.read_list([&] { return r.read_string_view(t.copies); });
}

}  // namespace

ReadResult<Kind> kind_from_json(Reader& r) {
    // Any text besides the five known ones, such as "widget", reads as Kind::Other instead of
    // failing the read.
    TRY_ASSIGN(const std::string text, r.read_enum_text());
    if (text == "plugin") return Kind::Plugin;
    if (text == "app") return Kind::App;
    if (text == "tool") return Kind::Tool;
    if (text == "content") return Kind::Content;
    if (text == "daxel") return Kind::Daxel;
    return Kind::Other;
}

ReadResult<Channel> channel_from_json(Reader& r) {
    TRY_ASSIGN(const std::string text, r.read_enum_text());
    if (text == "beta") return Channel::Beta;
    if (text == "release") return Channel::Release;
    // Unknown channels read as Other rather than as an error.
    return Channel::Other;
}

ReadResult<Part> Part::from_json(Reader& r, IndexTexts& t) {
    // read_record calls back with each field's position in this array, so the switch cases below
    // must follow the same order, with the last field taken by default.
    static constexpr std::array<Field, 5> fields{{{"format", false},
                                                  {"file", true},
                                                  {"size", true},
                                                  {"sha256", true},
                                                  {"installed", false}}};
    Part part;
    TRY(r.read_record("struct Part", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return json::assign(part.format, optional_text(r, t));
            case 1: return json::assign(part.file, text(r, t));
            case 2: return json::assign(part.size, r.read_u64());
            case 3: return json::assign(part.sha256, text(r, t));
            default: return json::assign(part.installed, r.read_u64());
        }
    }));
    return part;
}

ReadResult<Build> Build::from_json(Reader& r, IndexTexts& t) {
    static constexpr std::array<Field, 8> fields{{{"platform", true},
                                                  {"file", true},
                                                  {"size", true},
                                                  {"sha256", true},
                                                  {"commit", true},
                                                  {"formats", false},
                                                  {"parts", false},
                                                  {"installed", false}}};
    Build build;
    TRY(r.read_record("struct Build", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return json::assign(build.platform, text(r, t));
            case 1: return json::assign(build.file, text(r, t));
            case 2: return json::assign(build.size, r.read_u64());
            case 3: return json::assign(build.sha256, text(r, t));
            case 4: return json::assign(build.commit, text(r, t));
            case 5: return json::assign(build.formats, texts(r, t));
            case 6:
                // Parts go through the same texts, so their views share the index's storage.
                return json::assign(build.parts,
                                    r.read_list([&] { return Part::from_json(r, t); }));
            default: return json::assign(build.installed, r.read_u64());
        }
    }));
    return build;
}

ReadResult<Version> Version::from_json(Reader& r, IndexTexts& t) {
    static constexpr std::array<Field, 4> fields{
        {{"version", true}, {"channel", true}, {"released", false}, {"builds", true}}};
    Version version;
    TRY(r.read_record("struct Version", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return json::assign(version.version, text(r, t));
            case 1: return json::assign(version.channel, channel_from_json(r));
            case 2: return json::assign(version.released, r.read_i64());
            default:
                return json::assign(version.builds,
                                    r.read_list([&] { return Build::from_json(r, t); }));
        }
    }));
    return version;
}

ReadResult<Product> Product::from_json(Reader& r, IndexTexts& t) {
    static constexpr std::array<Field, 8> fields{{{"id", true},
                                                  {"name", true},
                                                  {"kind", true},
                                                  {"versions", true},
                                                  {"folder", false},
                                                  {"serves", false},
                                                  {"category", false},
                                                  {"summary", false}}};
    Product product;
    TRY(r.read_record("struct Product", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return json::assign(product.id, text(r, t));
            case 1: return json::assign(product.name, text(r, t));
            case 2: return json::assign(product.kind, kind_from_json(r));
            case 3:
                return json::assign(product.versions,
                                    r.read_list([&] { return Version::from_json(r, t); }));
            case 4: return json::assign(product.folder, optional_text(r, t));
            case 5: return json::assign(product.serves, texts(r, t));
            case 6: return json::assign(product.category, optional_text(r, t));
            default: return json::assign(product.summary, optional_text(r, t));
        }
    }));
    return product;
}

Text Index::keep(std::string text) {
    // A deque never relocates existing elements on emplace_back, so views handed out earlier, even
    // into short strings held inline, stay valid.
    return std::string_view(texts->copies.emplace_back(std::move(text)));
}

namespace {

// Reads the index, handing each product to `read_product` as soon as it is read.
template <class F>
ReadResult<Index> index_from_json(Reader& r, Index index, F&& read_product) {
    static constexpr std::array<Field, 3> fields{
        {{"format", true}, {"sequence", true}, {"products", true}}};
    // The shared texts live on the heap, so this reference stays valid when index is moved out at
    // the end.
    IndexTexts& t = *index.texts;
    TRY(r.read_record("struct Index", fields, [&](std::size_t i) -> ReadResult<void> {
        switch (i) {
            case 0: return json::assign(index.format, r.read_u32());
            case 1: return json::assign(index.sequence, r.read_u64());
            default:
                return json::assign(index.products, r.read_list([&]() -> ReadResult<Product> {
                    TRY_ASSIGN(Product product, Product::from_json(r, t));
                    // The callback sees the product before it is moved into the list; its texts
                    // view the shared storage, so the move leaves IndexCheck's views intact.
                    read_product(product);
                    return product;
                }));
        }
    }));
    return index;
}

template <class F>
ReadResult<Index> read_index_with(std::shared_ptr<IndexTexts> texts, F&& read_product) {
    Index index;
    index.texts = std::move(texts);
    // Taken after the texts are installed; it stays valid when index is moved into index_from_json
    // because the bytes live in the shared IndexTexts.
    const std::string_view document = index.texts->bytes;
    return json::read_document(
        document, [&](Reader& r) { return index_from_json(r, std::move(index), read_product); });
}

}  // namespace

namespace {

std::shared_ptr<IndexTexts> texts_of(std::string bytes) {
    auto texts = std::make_shared<IndexTexts>();
    texts->bytes = std::move(bytes);
    return texts;
}

}  // namespace

ReadResult<Index> read_index(std::string bytes) {
    return read_index_with(texts_of(std::move(bytes)), [](const Product&) {});
}

std::expected<Index, Error> read_checked_index(std::string bytes) {
    return read_checked_index(texts_of(std::move(bytes)));
}

std::expected<Index, Error> read_checked_index(std::shared_ptr<IndexTexts> texts) {
    // The products' texts view the index's bytes and copies, which stay put as the index moves.
    IndexCheck check;
    auto index =
        read_index_with(std::move(texts), [&](const Product& product) { check.add(product); });
    // A reading error becomes Unreadable carrying the reader's message; content rules are judged
    // only after a complete read.
    if (!index) return std::unexpected(Error{Error::Unreadable{index.error().text()}});
    // Gives FormatUnsupported, or the first broken rule that IndexCheck recorded during the read.
    TRY(check.result(index->format));
    return std::move(*index);
}

}  // namespace vokra_daxel_index
