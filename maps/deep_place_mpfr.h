// The MPFR side of a deep place, for maps/ and render/deep/ alone: nothing
// above them includes this header (or mpfr.h).
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <string>
#include <string_view>

namespace vorlune {

// A GMP integer and a GMP fraction that free themselves (exact arithmetic
// on decimal text and on the digits of readouts).
class TMpz {
public:
    TMpz() { mpz_init(F); }
    ~TMpz() { mpz_clear(F); }
    TMpz(const TMpz&) = delete;
    TMpz& operator=(const TMpz&) = delete;
    operator mpz_ptr() { return F; }
    operator mpz_srcptr() const { return F; }
    mpz_ptr operator->() { return F; }  // GMP's macros look through ->

private:
    mpz_t F;
};

class TMpq {
public:
    TMpq() { mpq_init(F); }
    ~TMpq() { mpq_clear(F); }
    TMpq(const TMpq&) = delete;
    TMpq& operator=(const TMpq&) = delete;
    operator mpq_ptr() { return F; }

private:
    mpq_t F;
};

// One MPFR number that frees itself.
class TMpfr {
public:
    explicit TMpfr(mpfr_prec_t precision) { mpfr_init2(F, precision); }
    TMpfr(const TMpfr& other) {
        mpfr_init2(F, mpfr_get_prec(other.F));
        mpfr_set(F, other.F, MPFR_RNDN);  // same precision: exact
    }
    TMpfr& operator=(const TMpfr& other) {
        if (this != &other) {
            mpfr_set_prec(F, mpfr_get_prec(other.F));
            mpfr_set(F, other.F, MPFR_RNDN);
        }
        return *this;
    }
    ~TMpfr() { mpfr_clear(F); }

    mpfr_ptr get() { return F; }
    mpfr_srcptr get() const { return F; }
    operator mpfr_ptr() { return F; }
    operator mpfr_srcptr() const { return F; }
    // MPFR's macros (mpfr_regular_p, mpfr_get_prec ...) look through ->.
    mpfr_ptr operator->() { return F; }
    mpfr_srcptr operator->() const { return F; }

private:
    mpfr_t F;
};

struct TDeepNumbers {
    explicit TDeepNumbers(mpfr_prec_t precision) : Precision(precision), R1(precision), I1(precision), Span(precision) {}

    mpfr_prec_t Precision;
    TMpfr R1;    // real coordinate of the left edge
    TMpfr I1;    // imaginary coordinate of the bottom edge
    TMpfr Span;  // width along the real axis, > 0
};

// One value exactly as text: "0", or [-]0x<hex digits of an odd integer M>p<E>
// for M x 2^E. Read back, at a precision of at least the bits of M, exactly.
std::string MpfrExactText(mpfr_srcptr v);
// False when the text is not of that form or M does not fit the precision
// of `v` (which then holds nothing of use).
bool MpfrFromExactText(mpfr_ptr v, std::string_view text);

// A decimal number, [+-]digits[.digits][(e|E)[+-]digits] with at least one
// digit before the exponent, rounded once to nearest at the precision of `v`.
// Read by this code, not by the C library, so no locale enters. False when
// the text is not of that form or its exponent is absurd.
bool MpfrFromDecimal(mpfr_ptr v, std::string_view text);

}  // namespace vorlune
