#pragma once

// The scanner's byte searches over raw bytes. Each is written once as a plain loop
// (`scalar`); where SSE2 is at hand, `sse2` looks at 16 or 32 bytes at a time and leaves the
// tail to the plain loop. `kernels` names the set the scanner uses; configuring with
// -DBRIVALO_SIMD=OFF makes it the plain one. The tests hold each SSE2 kernel against its
// plain loop.

#include "core/scan_bytes.h"

#include <QByteArrayView>

#include <algorithm>
#include <bit>
#include <cstdint>

#if !defined(BRIVALO_SCALAR_SCAN) && (defined(__SSE2__) || defined(_M_X64))
#define BRIVALO_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace brivalo::scan {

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

// The editor line ends in [p, end): each CR, and each LF whose byte before is no CR, so that
// LF, CR LF and a lone CR end one line each. `after_cr` says whether the byte before p is a CR.
inline uint64_t count_line_ends(const uchar* p, const uchar* end, bool after_cr) {
    uint64_t ends = 0;
    for (; p < end; ++p) {
        ends += *p == '\r' || (*p == '\n' && !after_cr);
        after_cr = *p == '\r';
    }
    return ends;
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

// -1 in each lane whose byte (of `v`) ends an editor line, 0 elsewhere; `before` holds the
// byte before each.
inline __m128i line_ends16(__m128i v, __m128i before) {
    const __m128i cr = _mm_set1_epi8('\r');
    return _mm_or_si128(
        _mm_cmpeq_epi8(v, cr),
        _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}

// The same for the 16 bytes at p, whose byte before is in the buffer.
inline __m128i line_ends16(const uchar* p) {
    return line_ends16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)));
}

// The sum of the 16 byte lanes.
inline uint64_t sum_lanes(__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return uint64_t(_mm_cvtsi128_si32(sums)) + uint64_t(_mm_extract_epi16(sums, 4));
}

inline uint64_t count_line_ends(const uchar* p, const uchar* end, bool after_cr) {
    if (end - p < 16)
        return scalar::count_line_ends(p, end, after_cr);
    // The line ends are counted in byte lanes: one a lane for the first 16 bytes (the byte
    // before them given by after_cr), four a step of 64 bytes, one a step of 16, and one for
    // the last bytes, taken as the 16 that end at `end` without the lanes counted already. The
    // lanes are summed before they can overflow.
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i before_first =
        _mm_or_si128(_mm_slli_si128(first, 1), _mm_cvtsi32_si128(after_cr ? '\r' : 0));
    __m128i lanes = _mm_sub_epi8(_mm_setzero_si128(), line_ends16(first, before_first));
    uint64_t ends = 0;
    const uchar* q = p + 16;
    for (;;) {
        for (size_t n = std::min<size_t>(62, size_t(end - q) / 64); n != 0; --n, q += 64) {
            const __m128i half = _mm_add_epi8(line_ends16(q), line_ends16(q + 16));
            const __m128i other = _mm_add_epi8(line_ends16(q + 32), line_ends16(q + 48));
            lanes = _mm_sub_epi8(lanes, _mm_add_epi8(half, other));
        }
        if (end - q < 64)
            break;
        ends += sum_lanes(lanes);
        lanes = _mm_setzero_si128();
    }
    for (; end - q >= 16; q += 16)
        lanes = _mm_sub_epi8(lanes, line_ends16(q));
    if (q < end) {
        const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i fresh = _mm_cmpgt_epi8(lane, _mm_set1_epi8(char(15 - (end - q))));
        lanes = _mm_sub_epi8(lanes, _mm_and_si128(fresh, line_ends16(end - 16)));
    }
    return ends + sum_lanes(lanes);
}

} // namespace sse2
namespace kernels = sse2;
#else
namespace kernels = scalar;
#endif

} // namespace brivalo::scan
