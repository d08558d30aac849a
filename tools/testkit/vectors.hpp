#pragma once
// The public Ed25519 test vectors in tests/fixtures/vectors/, with the result each must give.

#include <string>
#include <vector>

namespace vokra_daxel_testkit {

struct Ed25519Vector {
    std::string name;       // "wycheproof 12" or "edge case 3"
    std::string key;        // the public key in standard Base64
    std::string signature;  // the signature in standard Base64 (of whatever length the vector has)
    std::string message;    // the signed bytes
    bool valid = false;     // whether the strict rules accept it
};

// Every case of wycheproof-ed25519.json; aborts when the file can't be read.
std::vector<Ed25519Vector> read_wycheproof_vectors();

// The twelve cases of edge-cases-ed25519.json in file order; only case 3 is valid.
std::vector<Ed25519Vector> read_edge_case_vectors();

}  // namespace vokra_daxel_testkit
