#include "index/ed25519.hpp"

#include <openssl/bn.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vokra_daxel_index {

namespace {

struct FreeNumber {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct FreeContext {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Number = std::unique_ptr<BIGNUM, FreeNumber>;

// The curve constant d = -121665/121666 modulo 2^255-19.
constexpr const char* curve_d =
    "37095705934669439343138083508754565189542113879843219016388785533085940283555";

}  // namespace

bool decompresses(std::span<const std::uint8_t, 32> key) {
    // x^2 = (y^2 - 1) / (d y^2 + 1); a point exists exactly when that ratio is a square, that is
    // when the Legendre symbol of u*v (same as of u/v, v is never 0) is not -1.
    std::array<std::uint8_t, 32> y_bytes;
    std::reverse_copy(key.begin(), key.end(), y_bytes.begin());
    y_bytes[0] &= 0x7F;  // the top bit is the sign of x

    const std::unique_ptr<BN_CTX, FreeContext> context(BN_CTX_new());
    BIGNUM* d_read = nullptr;
    const bool d_ok = BN_dec2bn(&d_read, curve_d) != 0;
    const Number d(d_read);
    const Number y(BN_bin2bn(y_bytes.data(), y_bytes.size(), nullptr));
    const Number p(BN_new()), u(BN_new()), v(BN_new()), exponent(BN_new()), symbol(BN_new());
    BN_CTX* c = context.get();
    // Should the arithmetic itself fail (no memory), the key is left to the signature check,
    // which refuses every key that is not a point.
    const bool ok = c && d_ok && y && p && u && v && exponent && symbol &&
                    BN_set_bit(p.get(), 255) && BN_sub_word(p.get(), 19) &&      // p = 2^255 - 19
                    BN_nnmod(y.get(), y.get(), p.get(), c) &&                    // y mod p
                    BN_mod_sqr(y.get(), y.get(), p.get(), c) &&                  // y^2
                    BN_mod_sub(u.get(), y.get(), BN_value_one(), p.get(), c) &&  // u = y^2 - 1
                    BN_mod_mul(v.get(), d.get(), y.get(), p.get(), c) &&
                    BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), c) &&  // v = d y^2 + 1
                    BN_mod_mul(u.get(), u.get(), v.get(), p.get(), c) &&         // u v
                    BN_rshift1(exponent.get(), p.get()) &&                       // (p - 1) / 2
                    BN_mod_exp(symbol.get(), u.get(), exponent.get(), p.get(), c) &&
                    BN_add_word(symbol.get(), 1);
    if (!ok) return true;
    // The symbol is -1 (p - 1) exactly when symbol + 1 equals p.
    return BN_cmp(symbol.get(), p.get()) != 0;
}

bool verify_strict(std::span<const std::uint8_t, 32> key,
                   std::span<const std::uint8_t, 64> signature, std::string_view message) {
    if (sodium_init() < 0) return false;
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

}  // namespace vokra_daxel_index
