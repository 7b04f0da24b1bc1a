#include "engine/FrameTransform.h"

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

namespace Vorq
{

FrameTransform::FrameTransform()
    : re ((size_t) complexSize), im ((size_t) complexSize),
      workRe ((size_t) complexSize), workIm ((size_t) complexSize),
      unpackCos ((size_t) numBins), unpackSin ((size_t) numBins)
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    // Per pass, six runs of n / 4 values (w1 re, w1 im, w2 re, w2 im, w3 re, w3 im,
    // with wt = exp (-2 pi i t p / n)), so that every run is read contiguously.
    for (int n = complexSize; n > 1; n /= 4)
    {
        for (int t = 1; t <= 3; ++t)
        {
            for (int part = 0; part < 2; ++part)
            {
                for (int p = 0; p < n / 4; ++p)
                {
                    const double angle = twoPi * (double) (t * p) / (double) n;
                    passTwiddles.push_back (part == 0 ? (float) std::cos (angle) : (float) -std::sin (angle));
                }
            }
        }
    }

    for (int k = 0; k < numBins; ++k)
    {
        const double angle = twoPi * (double) k / (double) size;
        unpackCos[(size_t) k] = (float) std::cos (angle);
        unpackSin[(size_t) k] = (float) -std::sin (angle);
    }
}

namespace
{
    // One radix-4 Stockham pass over n = 4 m points in s interleaved sequences:
    // y[q + s (4p + t)] = w^(t p) * (sum over r of x[q + s (p + r m)] (-i)^(r t)).
    // Inner loops run over q, contiguous in memory; with s known at compile time
    // the compiler sees that the four output rows never overlap and vectorises them.
    template <int s>
    void radix4Pass (const float* __restrict xr, const float* __restrict xi,
                     float* __restrict yr, float* __restrict yi,
                     const float* __restrict tw) noexcept
    {
        constexpr int m = 256 / s;

        for (int p = 0; p < m; ++p)
        {
            const float w1r = tw[p],         w1i = tw[m + p];
            const float w2r = tw[2 * m + p], w2i = tw[3 * m + p];
            const float w3r = tw[4 * m + p], w3i = tw[5 * m + p];

            const int a = s * p, b = s * (p + m), c = s * (p + 2 * m), d = s * (p + 3 * m);
            const int y0 = s * 4 * p, y1 = y0 + s, y2 = y1 + s, y3 = y2 + s;

            for (int q = 0; q < s; ++q)
            {
                const float apcR = xr[a + q] + xr[c + q], apcI = xi[a + q] + xi[c + q];
                const float amcR = xr[a + q] - xr[c + q], amcI = xi[a + q] - xi[c + q];
                const float bpdR = xr[b + q] + xr[d + q], bpdI = xi[b + q] + xi[d + q];
                // -i (b - d)
                const float jR = xi[b + q] - xi[d + q], jI = xr[d + q] - xr[b + q];

                yr[y0 + q] = apcR + bpdR;
                yi[y0 + q] = apcI + bpdI;

                const float u1r = amcR + jR, u1i = amcI + jI;
                yr[y1 + q] = w1r * u1r - w1i * u1i;
                yi[y1 + q] = w1r * u1i + w1i * u1r;

                const float u2r = apcR - bpdR, u2i = apcI - bpdI;
                yr[y2 + q] = w2r * u2r - w2i * u2i;
                yi[y2 + q] = w2r * u2i + w2i * u2r;

                const float u3r = amcR - jR, u3i = amcI - jI;
                yr[y3 + q] = w3r * u3r - w3i * u3i;
                yi[y3 + q] = w3r * u3i + w3i * u3r;
            }
        }
    }

    // The first pass (s = 1): the same butterflies as one loop over p, so that it
    // vectorises across butterflies instead.
    void firstRadix4Pass (const float* __restrict xr, const float* __restrict xi,
                          float* __restrict yr, float* __restrict yi,
                          const float* __restrict tw, int m) noexcept
    {
        const float* __restrict w1r = tw;
        const float* __restrict w1i = tw + m;
        const float* __restrict w2r = tw + 2 * m;
        const float* __restrict w2i = tw + 3 * m;
        const float* __restrict w3r = tw + 4 * m;
        const float* __restrict w3i = tw + 5 * m;

        for (int p = 0; p < m; ++p)
        {
            const float apcR = xr[p] + xr[p + 2 * m], apcI = xi[p] + xi[p + 2 * m];
            const float amcR = xr[p] - xr[p + 2 * m], amcI = xi[p] - xi[p + 2 * m];
            const float bpdR = xr[p + m] + xr[p + 3 * m], bpdI = xi[p + m] + xi[p + 3 * m];
            const float jR = xi[p + m] - xi[p + 3 * m], jI = xr[p + 3 * m] - xr[p + m];

            yr[4 * p] = apcR + bpdR;
            yi[4 * p] = apcI + bpdI;

            const float u1r = amcR + jR, u1i = amcI + jI;
            yr[4 * p + 1] = w1r[p] * u1r - w1i[p] * u1i;
            yi[4 * p + 1] = w1r[p] * u1i + w1i[p] * u1r;

            const float u2r = apcR - bpdR, u2i = apcI - bpdI;
            yr[4 * p + 2] = w2r[p] * u2r - w2i[p] * u2i;
            yi[4 * p + 2] = w2r[p] * u2i + w2i[p] * u2r;

            const float u3r = amcR - jR, u3i = amcI - jI;
            yr[4 * p + 3] = w3r[p] * u3r - w3i[p] * u3i;
            yi[4 * p + 3] = w3r[p] * u3i + w3i[p] * u3r;
        }
    }

    // X[k] = E[k] + W^k O[k] for k = 1 .. numBins - 1, where Z = E + i O; writes |X[k]|^2.
    void unpackPowers (const float* __restrict zr, const float* __restrict zi,
                       const float* __restrict wc, const float* __restrict ws,
                       float* __restrict power, int numBins) noexcept
    {
        const int complexSize = numBins;

        for (int k = 1; k < numBins; ++k)
        {
            const float ar = zr[k], ai = zi[k];
            const float br = zr[complexSize - k], bi = -zi[complexSize - k];

            const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
            const float odR = 0.5f * (ai - bi), odI = -0.5f * (ar - br);

            const float xRe = er + wc[k] * odR - ws[k] * odI;
            const float xIm = ei + wc[k] * odI + ws[k] * odR;
            power[k] = xRe * xRe + xIm * xIm;
        }
    }

    // In place; the vector form is the same correctly rounded square root.
    void squareRoots (float* values, int count) noexcept
    {
        int i = 0;
       #if JUCE_USE_SSE_INTRINSICS
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (values + i, _mm_sqrt_ps (_mm_loadu_ps (values + i)));
       #endif
        for (; i < count; ++i)
            values[i] = std::sqrt (values[i]);
    }
}

void FrameTransform::computeMagnitudes (const float* input, float* magnitudes) noexcept
{
    // Even samples as real parts, odd samples as imaginary parts.
    {
        float* __restrict zr = re.data();
        float* __restrict zi = im.data();

        for (int n = 0; n < complexSize; ++n)
        {
            zr[n] = input[2 * n];
            zi[n] = input[2 * n + 1];
        }
    }

    // Radix-4 Stockham passes (1024 = 4^5), ping-ponging between the two buffers.
    float* xr = re.data();
    float* xi = im.data();
    float* yr = workRe.data();
    float* yi = workIm.data();
    const float* tw = passTwiddles.data();

    static_assert (complexSize == 1024);
    const auto nextPass = [&] (int m)
    {
        tw += 6 * m;
        std::swap (xr, yr);
        std::swap (xi, yi);
    };

    firstRadix4Pass (xr, xi, yr, yi, tw, 256);
    nextPass (256);
    radix4Pass<4> (xr, xi, yr, yi, tw);
    nextPass (64);
    radix4Pass<16> (xr, xi, yr, yi, tw);
    nextPass (16);
    radix4Pass<64> (xr, xi, yr, yi, tw);
    nextPass (4);
    radix4Pass<256> (xr, xi, yr, yi, tw);
    nextPass (1);

    // Bin 0 from the packed DC term: sum of even plus sum of odd samples.
    magnitudes[0] = (xr[0] + xi[0]) * (xr[0] + xi[0]);
    unpackPowers (xr, xi, unpackCos.data(), unpackSin.data(), magnitudes, numBins);
    squareRoots (magnitudes, numBins);
}

} // namespace Vorq
