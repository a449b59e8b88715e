#pragma once

// The scanner's byte searches over raw bytes. Each is written once as a plain loop
// (`scalar`); where SSE2 is at hand, `sse2` looks at 16 or 32 bytes at a time and leaves the
// tail to the plain loop. `kernels` names the set the scanner uses; configuring with
// -DBRIVALO_SIMD=OFF makes it the plain one. The tests hold each SSE2 kernel against its
// plain loop.

#include "core/scan_bytes.h"

#include <QByteArrayView>

#include <bit>
#include <cstdint>

#if !defined(BRIVALO_SCALAR_SCAN) && (defined(__SSE2__) || defined(_M_X64))
#define BRIVALO_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace brivalo::scan {

// The bits set in `bits`. std::popcount without the POPCNT instruction, which the x86-64
// baseline lacks, is a library call; this is a few instructions inline.
inline uint64_t count_bits(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (bits * 0x0101010101010101ULL) >> 56;
}

namespace scalar {

// The first candidate (see is_candidate) at or after p, or end.
inline const uchar* find_candidate(const uchar* p, const uchar* end) {
    for (; p < end; ++p)
        if (is_candidate(p, end))
            return p;
    return end;
}

// The first line boundary at or after p, or end.
inline const uchar* line_end(const uchar* p, const uchar* end) {
    for (; p < end; ++p)
        if (is_boundary_lead(*p) && is_boundary_at(p, end))
            return p;
    return end;
}

// Just past the last single-byte line boundary in `bytes`, or 0. No multi-byte character
// spans such a cut, and what follows it starts a line.
inline qsizetype after_last_boundary(QByteArrayView bytes) {
    const auto* begin = reinterpret_cast<const uchar*>(bytes.data());
    for (const uchar* p = begin + bytes.size(); p > begin; --p)
        if (is_single_byte_boundary(p[-1]))
            return p - begin;
    return 0;
}

// The editor line ends among the `n` (at most 64) bytes at p, bit i for p[i]: each CR, and each
// LF whose byte before is no CR, so that LF, CR LF and a lone CR end one line each. `after_cr`
// says whether the byte before p is a CR.
inline uint64_t line_end_mask(const uchar* p, int n, bool after_cr) {
    uint64_t mask = 0;
    for (int i = 0; i < n; ++i) {
        mask |= uint64_t(p[i] == '\r' || (p[i] == '\n' && !after_cr)) << i;
        after_cr = p[i] == '\r';
    }
    return mask;
}

} // namespace scalar

#ifdef BRIVALO_SCAN_SSE2
namespace sse2 {

// Bit i set when p[i] is a single-byte line boundary: 0x0A..0x0D or 0x1C..0x1E.
inline unsigned single_boundaries16(const uchar* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i from_lf = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
    const __m128i from_fs = _mm_sub_epi8(v, _mm_set1_epi8(0x1C));
    const __m128i in_lf = _mm_cmpeq_epi8(_mm_min_epu8(from_lf, _mm_set1_epi8(3)), from_lf);
    const __m128i in_fs = _mm_cmpeq_epi8(_mm_min_epu8(from_fs, _mm_set1_epi8(2)), from_fs);
    return unsigned(_mm_movemask_epi8(_mm_or_si128(in_lf, in_fs)));
}

// Also the lead bytes of U+0085, U+2028 and U+2029.
inline unsigned boundary_leads16(const uchar* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xC2))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE2))));
    return single_boundaries16(p) | unsigned(_mm_movemask_epi8(leads));
}

inline const uchar* find_candidate(const uchar* p, const uchar* end) {
    // "{" is rare enough that checking each one found in 32 bytes at a time is cheapest.
    const __m128i brace = _mm_set1_epi8('{');
    for (; end - p >= 32; p += 32) {
        const auto braces = [p, brace](int offset) {
            return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset)), brace)));
        };
        for (unsigned mask = braces(0) | braces(16) << 16; mask != 0; mask &= mask - 1)
            if (const uchar* q = p + std::countr_zero(mask); is_candidate(q, end))
                return q;
    }
    return scalar::find_candidate(p, end);
}

inline const uchar* line_end(const uchar* p, const uchar* end) {
    for (; end - p >= 16; p += 16)
        for (unsigned mask = boundary_leads16(p); mask != 0; mask &= mask - 1)
            if (const uchar* q = p + std::countr_zero(mask); is_boundary_at(q, end))
                return q;
    return scalar::line_end(p, end);
}

inline qsizetype after_last_boundary(QByteArrayView bytes) {
    const auto* begin = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* p = begin + bytes.size();
    for (; p - begin >= 16; p -= 16)
        if (const unsigned mask = single_boundaries16(p - 16); mask != 0)
            return (p - 16 - begin) + (32 - std::countl_zero(mask));
    return scalar::after_last_boundary(QByteArrayView(begin, p - begin));
}

inline uint64_t line_end_mask(const uchar* p, int n, bool after_cr) {
    if (n < 64)
        return scalar::line_end_mask(p, n, after_cr);
    uint64_t lf = 0;
    uint64_t cr = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        lf |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))))
              << (16 * i);
        cr |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))))
              << (16 * i);
    }
    return cr | (lf & ~(cr << 1 | uint64_t(after_cr)));
}

} // namespace sse2
namespace kernels = sse2;
#else
namespace kernels = scalar;
#endif

} // namespace brivalo::scan
