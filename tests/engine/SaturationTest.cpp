/*
 * Checks, in the Pro edition only, the curves returned by saturate and the whole-run stage
 * applySaturationStage, both against hand-worked values and against the per-sample formula. The
 * stage pushes the signal by 1 + 5·drive, blends curve A and curve B by mix, divides the push back
 * out and applies 1 + drive. It leaves the signal alone when drive is below 0.001.
 */
#include "engine/Saturation.h"

#include <gtest/gtest.h>

#if VORQ_EDITION_PRO

#include <random>
#include <vector>

namespace
{

using namespace Vorq;
using Sat = SaturationType;

TEST (Saturation, CurveValues)
{
    struct Case { const char* what; Sat type; float x; float expected; };
    // tanh follows x(27 + x²)/(27 + 9x²) up to |x| = 4 and is ±1 beyond: 0.5 gives 0.5 · 27.25 /
    // 29.25, 3 gives exactly 1, and 4 gives 172/171. Softclip is x − x³/3, so 0.5 gives about
    // 0.4583, and it holds at ±2/3 from |x| = 1 on. Tube is asymmetric, hardclip limits to ±1, and
    // none or unknown types pass x through.
    const Case cases[] {
        { "tanh at 3 is exactly 1", Sat::tanh, 3.0f, 1.0f },
        { "tanh at 4 rises above 1: 172/171", Sat::tanh, 4.0f, 172.0f / 171.0f },
        { "tanh just past 4 steps to 1", Sat::tanh, 4.0001f, 1.0f },
        { "tanh at -5 is -1", Sat::tanh, -5.0f, -1.0f },
        { "tanh at 0.5", Sat::tanh, 0.5f, 0.5f * 27.25f / 29.25f },
        { "softclip at 1", Sat::softclip, 1.0f, 2.0f / 3.0f },
        { "softclip at 2", Sat::softclip, 2.0f, 2.0f / 3.0f },
        { "softclip at -2", Sat::softclip, -2.0f, -2.0f / 3.0f },
        { "softclip at 0.5", Sat::softclip, 0.5f, 0.458333f },
        { "tube at 1", Sat::tube, 1.0f, 0.777778f },
        { "tube at -1 is softer", Sat::tube, -1.0f, -0.931624f },
        { "hardclip at 1.5", Sat::hardclip, 1.5f, 1.0f },
        { "hardclip at -1.5", Sat::hardclip, -1.5f, -1.0f },
        { "hardclip at 0.3", Sat::hardclip, 0.3f, 0.3f },
        { "none passes", Sat::none, 7.5f, 7.5f },
        { "unknown type passes", (Sat) 9, -7.5f, -7.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (saturate (c.x, c.type), c.expected, 1e-6f) << c.what;
}

// Runs the stage in place on a single sample.
float stageOf (float x, float drive, float mix, Sat a, Sat b)
{
    applySaturationStage (&x, 1, drive, mix, a, b);
    return x;
}

TEST (Saturation, StageValues)
{
    // With drive 1 the push is 6, so x = 0.4 becomes u = 2.4.
    const float u = 6.0f * 0.4f;
    struct Case { const char* what; float x, drive, mix; Sat a, b; float expected; };
    // tanh at drive 1 and x 0.5: the push of 6 gives u = 3, the curve gives 1, and the result is 1
    // / 6 · 2. At drive 0.001 with no curve the push cancels and only the factor 1.001 remains. A
    // NaN drive is expected to leave x alone.
    const Case cases[] {
        { "drive 0.0009 leaves the signal", 0.8f, 0.0009f, 0.0f, Sat::tanh, Sat::tanh, 0.8f },
        { "drive 0.001 saturates", 0.8f, 0.001f, 0.0f, Sat::none, Sat::none, 0.8f * 1.001f },
        { "no curve, drive 0.5 multiplies by 1.5", 0.2f, 0.5f, 0.0f, Sat::none, Sat::none, 0.3f },
        { "tanh, drive 1, x 0.5", 0.5f, 1.0f, 0.0f, Sat::tanh, Sat::hardclip, 1.0f / 6.0f * 2.0f },
        { "mix 1 plays curve B alone", 0.5f, 1.0f, 1.0f, Sat::hardclip, Sat::tanh, 1.0f / 6.0f * 2.0f },
        { "mix 0.25: 75 % tanh, 25 % hardclip", 0.4f, 1.0f, 0.25f, Sat::tanh, Sat::hardclip,
          (fastTanh (u) * 0.75f + 1.0f * 0.25f) / 6.0f * 2.0f },
        { "NaN drive leaves the signal", 0.8f, std::numeric_limits<float>::quiet_NaN(), 0.0f, Sat::tanh, Sat::tanh, 0.8f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stageOf (c.x, c.drive, c.mix, c.a, c.b), c.expected, 1e-6f) << c.what;
}

// The stage runs as whole-run loops; every curve pair and weight must equal
// the formula applied sample by sample.
TEST (Saturation, RunEqualsPerSampleFormulaForEveryCurvePair)
{
    std::mt19937 random (7);
    // Inputs span ±3; with drive 0.7 the push is 4.5, so samples reach 13.5 and every curve enters
    // its limiting range.
    std::uniform_real_distribution<float> level (-3.0f, 3.0f);
    std::vector<float> input (67);
    for (auto& x : input)
        x = level (random);

    const Sat types[] { Sat::none, Sat::tanh, Sat::softclip, Sat::hardclip, Sat::tube };
    for (const auto a : types)
        for (const auto b : types)
            for (const float mix : { 0.0f, 0.3f, 1.0f })
            {
                const float drive = 0.7f;
                auto run = input;
                applySaturationStage (run.data(), (int) run.size(), drive, mix, a, b);
                for (size_t i = 0; i < input.size(); ++i)
                {
                    const float g = 1.0f + 5.0f * drive;
                    const float v = g * input[i];
                    const float expected = (saturate (v, a) * (1.0f - mix) + saturate (v, b) * mix) / g * (1.0f + drive);
                    // ASSERT_FLOAT_EQ allows only a few units in the last place, so the run must
                    // follow the formula's arithmetic closely, not just roughly.
                    ASSERT_FLOAT_EQ (run[i], expected) << (int) a << "/" << (int) b << " mix " << mix << " at " << i;
                }
            }
}

} // namespace

#endif
