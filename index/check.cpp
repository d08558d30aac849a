/*
 * Validates a parsed index one product at a time. IndexCheck::add takes each Product in turn and
 * checks that its id is well formed and unique. check_product then checks the folder, the kind,
 * the served ids, the category, the summary and the versions, and check_version checks each
 * version's builds and their parts. Only the first fault is kept in broken_, and after that add
 * does nothing. result reports an unsupported format ahead of any product fault. Repeats detects
 * repeated texts among string_views held by the products being checked.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "index/constants.hpp"
#include "index/index.hpp"
#include "index/safe_path.hpp"
#include "index/version.hpp"

namespace vokra_daxel_index {

namespace {

constexpr std::size_t longest_name = 64;      // of a folder and of a category
constexpr std::size_t longest_summary = 300;  // bytes

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The maker's prefix and a dot, then at least one of "a"-"z", "0"-"9", "." and "-".
bool is_identifier(std::string_view id) {
    // The id must be longer than the prefix plus its dot, so that at least one character follows
    // the dot.
    if (id.size() <= maker_prefix.size() + 1 || !id.starts_with(maker_prefix) ||
        id[maker_prefix.size()] != '.')
        return false;
    // The whole id is scanned, prefix included. Repeated or trailing dots and dashes are allowed.
    for (char c : id)
        if (!is_lower_or_digit(c) && c != '.' && c != '-') return false;
    return true;
}

// 1 to 64 bytes of "a"-"z", "0"-"9", "_" and "-": a folder or a category.
bool is_name(std::string_view name) {
    if (name.empty() || name.size() > longest_name) return false;
    for (char c : name)
        if (!is_lower_or_digit(c) && c != '_' && c != '-') return false;
    return true;
}

// At most 300 bytes and no C0 or C1 control character (U+0000-U+001F, U+007F-U+009F).
bool is_summary(std::string_view summary) {
    if (summary.size() > longest_summary) return false;
    for (std::size_t i = 0; i < summary.size(); ++i) {
        const auto c = static_cast<unsigned char>(summary[i]);
        // Bytes below 0x20 and DEL are rejected. Whether the text is well-formed UTF-8 is not
        // checked.
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080-U+009F are encoded as C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < summary.size()) {
            const auto next = static_cast<unsigned char>(summary[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

// "0"-"9" and "a"-"f", by byte: one look each, as a digest's digits come in no order.
constexpr std::array<bool, 256> digest_digits = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'f'; ++c) table[c] = true;
    return table;
}();

// 64 characters of "0"-"9" and "a"-"f".
bool is_digest(std::string_view digest) {
    // Exactly 64 lower-case hex digits are required, so upper-case digests fail.
    if (digest.size() != 64) return false;
    for (char c : digest)
        if (!digest_digits[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool is_archive(std::string_view file, std::uint64_t size, std::string_view sha256) {
    // An archive of size zero is rejected, as is any file that is_safe_path refuses.
    return is_digest(sha256) && size != 0 && is_safe_path(file);
}

std::string optional_quoted(const std::optional<std::string_view>& text) {
    // Renders the value for messages as Some(...) around the quoted text, or as None.
    return text ? "Some(" + json::quoted(*text) + ")" : "None";
}

std::unexpected<Error> invalid(std::string message) {
    return std::unexpected(Error{Error::Invalid{std::move(message)}});
}

// Whether a text repeats one of the texts before it: a plain scan for the few a record holds,
// a set for many, so that neither a normal index nor a hostile one costs much.
class Repeats {
public:
    bool seen_before(std::string_view text) {
        // The first 16 texts stay in the fixed array and are searched linearly. From the 17th text
        // on, the hash set is used.
        if (count_ < few_.size()) {
            if (std::find(few_.begin(), few_.begin() + count_, text) != few_.begin() + count_)
                return true;
            few_[count_++] = text;
            return false;
        }
        // Runs once, when the 17th text arrives: the 16 distinct earlier texts are copied into the
        // set. After that the set is never empty.
        if (many_.empty()) many_.insert(few_.begin(), few_.end());
        // The second member of insert's result is false when the text was already present.
        return !many_.insert(text).second;
    }

private:
    std::array<std::string_view, 16> few_;
    std::size_t count_ = 0;
    std::unordered_set<std::string_view> many_;
};

std::expected<void, Error> check_version(const Product& product, const Version& version) {
    // Platforms must be unique only within one version. The same platform may appear again in
    // another version.
    Repeats platforms;
    for (const Build& build : version.builds) {
        // The label is built only when a fault needs it.
        const auto label = [&] {
            return std::string(product.id) + " " + std::string(version.version) + " " +
                   std::string(build.platform);
        };
        if (platforms.seen_before(build.platform)) return invalid(label() + " listed twice");
        if (!is_archive(build.file, build.size, build.sha256))
            return invalid(label() + ": its file, size or hash");
        for (const Part& part : build.parts)
            if (!is_archive(part.file, part.size, part.sha256))
                return invalid(label() + ": a part's file, size or hash");
    }
    return {};
}

std::expected<void, Error> check_product(const Product& product) {
    const std::string_view id = product.id;
    // Only Content products need a valid folder. For other kinds the folder is not checked.
    if (product.kind == Kind::Content && !(product.folder && is_name(*product.folder)))
        return invalid(std::string(id) + ": its folder " + optional_quoted(product.folder));
    // Fails both when own_product_id is not of kind Daxel and when any other id is.
    if ((id == own_product_id) != (product.kind == Kind::Daxel))
        return invalid(std::string(id) + ": only " + std::string(own_product_id) + " is the daxel");
    for (const std::string_view served : product.serves)
        if (!is_identifier(served))
            return invalid(std::string(id) + " serves " + json::quoted(served));
    if (product.category && !is_name(*product.category))
        return invalid(std::string(id) + ": its category");
    if (product.summary && !is_summary(*product.summary))
        return invalid(std::string(id) + ": its summary");

    Repeats versions;
    for (const Version& version : product.versions) {
        // The form of a version is checked before repetition, so a malformed duplicate is reported
        // for its form.
        if (!is_version(version.version))
            return invalid(std::string(id) + " version " + json::quoted(version.version));
        if (versions.seen_before(version.version))
            return invalid(std::string(id) + " " + std::string(version.version) + " listed twice");
        TRY(check_version(product, version));
    }
    return {};
}

}  // namespace

void IndexCheck::add(const Product& product) {
    // Once broken, later products are skipped, their ids are not recorded, and the first fault
    // stands.
    if (broken_) return;
    std::expected<void, Error> checked;
    if (!is_identifier(product.id)) {
        checked = invalid("product id " + json::quoted(product.id));
    } else if (!ids_.insert(product.id).second) {
        checked = invalid(std::string(product.id) + " listed twice");
    } else {
        checked = check_product(product);
    }
    if (!checked) broken_ = std::move(checked).error();
}

std::expected<void, Error> IndexCheck::result(std::uint32_t format) const {
    // An unsupported format is reported ahead of any product fault.
    if (format != supported_format) return std::unexpected(Error{Error::FormatUnsupported{format}});
    if (broken_) return std::unexpected(*broken_);
    return {};
}

std::expected<void, Error> Index::check() const {
    IndexCheck check;
    // Every product is passed in, but add returns at once after the first fault.
    for (const Product& product : products) check.add(product);
    return check.result(format);
}

}  // namespace vokra_daxel_index
