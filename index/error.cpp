/*
 * Builds the English message for each case of Error by visiting its variant with one lambda per
 * alternative.
 */
#include "index/error.hpp"

#include <string>

#include "base/overloaded.hpp"
#include "index/constants.hpp"

namespace vokra_daxel_index {

using vokra_daxel_base::Overloaded;

std::string Error::text() const {
    return std::visit(
        Overloaded{
            [](const SignatureUnreadable& e) {
                return "the index's signature can't be read: " + e.detail;
            },
            [](const Untrusted&) -> std::string {
                // The explicit std::string return gives lambdas that return only a literal the
                // same type as those that concatenate.
                return "the index is signed by a key this daxel does not trust";
            },
            [](const Mismatch&) -> std::string { return "the index does not match its signature"; },
            [](const Unreadable& e) { return "the index can't be read: " + e.detail; },
            [](const FormatUnsupported& e) {
                return "the index's format is " + std::to_string(e.found) + "; this daxel reads " +
                       std::to_string(supported_format);
            },
            [](const Older& e) {
                // With sequence 4 and last accepted 7 this reads "the index is older (4) than the
                // last one accepted (7)".
                return "the index is older (" + std::to_string(e.sequence) +
                       ") than the last one accepted (" + std::to_string(e.last_accepted) + ")";
            },
            [](const Invalid& e) { return "the index is invalid: " + e.detail; },
        },
        value);
}

}  // namespace vokra_daxel_index
