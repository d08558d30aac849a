#pragma once
// Early-return helpers for std::expected results (this standard library has no and_then).

#include <expected>
#include <utility>

#define VD_CONCAT_INNER(a, b) a##b
#define VD_CONCAT(a, b) VD_CONCAT_INNER(a, b)

// TRY(expr): evaluates a std::expected; on failure returns its error from the calling function.
#define TRY(expr)                                                                       \
    do {                                                                                \
        auto&& vd_try_result_ = (expr);                                                 \
        if (!vd_try_result_) return std::unexpected(std::move(vd_try_result_).error()); \
    } while (false)

// TRY_ASSIGN(target, expr): as TRY, then moves the value into target, which may be a
// declaration ("auto x") or an existing lvalue.
#define TRY_ASSIGN(target, expr) VD_TRY_ASSIGN_IMPL(VD_CONCAT(vd_try_, __LINE__), target, expr)
#define VD_TRY_ASSIGN_IMPL(tmp, target, expr)                 \
    auto tmp = (expr);                                        \
    if (!tmp) return std::unexpected(std::move(tmp).error()); \
    target = std::move(*tmp)
