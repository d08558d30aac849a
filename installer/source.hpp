#pragma once
// The service operations the engine and the feedback store are written against.

#include <memory>
#include <string_view>

#include "installer/body.hpp"
#include "installer/error.hpp"

namespace vokra_daxel {

// The maker's service as the library sees it. Http is the implementation the program uses.
class Source {
public:
    virtual ~Source() = default;

    // Downloads a file of the service ("index.json", "index.sig", an archive) as a stream whose
    // status is already checked. Error::Unreachable when no answer came, Error::AnsweredWrongly
    // for a status outside 200-299.
    virtual Result<std::unique_ptr<Body>> fetch(std::string_view path) = 0;
};

}  // namespace vokra_daxel
