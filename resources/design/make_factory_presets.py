#!/usr/bin/env python3
"""Writes Vorq's 121 factory preset documents into resources/presets/.

Every preset is one short recipe: a list of bands, each band a journey across
the morph. A value is either fixed, a tuple of keys spread evenly over the morph
(frequencies glide geometrically between keys, Q, gain and drive linearly), or
a function of the morph position t (0 at the first state, 1 at the last). The
states are samples of those journeys, so neighbouring states are always close
relatives and never copies.

Design principles, per category:
- Bass: work below ~250 Hz (sub weight, mud control) and bring harmonics up
  with tube/tanh drive so the low end survives small speakers; presence bands
  only where the name asks for them.
- Creative: effects that say what they are: band limits for radios and
  telephones, narrow high-Q banks for resonators and combs, strong drive where
  something is broken or crushed; extremes are allowed here.
- Drums: fundamentals, box, crack and air of the drum in question; the long
  "Sculptor"/"Loop" presets walk through several named scenes.
- General: plain tools (sweeps, tilts, focus) that teach the morph.
- Genre: the genre's usual low end, lead presence and air, with the
  character (saturation) the style is known for; state 1 subtle, last full.
- Guitars, Instruments, Piano, Strings, Synths, Woodwinds: the instrument's
  body, honk/box, presence and air regions, morphing along the name's axis.
- Mix and Master: gentle moves, mostly within +-4 dB, saturation kept light.
- Vocals: proximity, mud, nasal, presence, sibilance and air regions;
  formant presets use measured vowel formants.

Run: python3 resources/design/make_factory_presets.py [--out DIR] [--report]
Output is byte-identical on every run (two-space indentation, CR LF).
"""

import argparse
import json
import math
import os
import sys

NONE, TANH, SOFT, HARD, TUBE = "none", "tanh", "softclip", "hardclip", "tube"
SAT_TYPES = (NONE, TANH, SOFT, HARD, TUBE)

PRESETS = []


# --- journeys ---------------------------------------------------------------

def at(value, t, geometric=False):
    """A value at morph position t: fixed, a tuple of keys, or a function of t."""
    if callable(value):
        return value(t)
    if not isinstance(value, tuple):
        return value
    if len(value) == 1:
        return value[0]
    x = t * (len(value) - 1)
    i = min(int(x), len(value) - 2)
    u = x - i
    a, b = value[i], value[i + 1]
    return a * (b / a) ** u if geometric else a + (b - a) * u


def pick(value, t):
    """A saturation type at t: fixed, or the nearest of a tuple of keys."""
    if isinstance(value, tuple):
        return value[min(int(t * (len(value) - 1) + 0.5), len(value) - 1)]
    return value


def B(f, q=1.0, g=0.0, d=0.0, s=NONE):
    """One band across the morph: frequency, Q, gain (dB), drive, saturation type."""
    return (f, q, g, d, s)


def geo(a, b, t):
    return a * (b / a) ** t


def spread(n, lo, hi):
    """n frequencies, evenly spaced on a log scale from lo to hi."""
    return [geo(lo, hi, k / (n - 1)) for k in range(n)]


def curve(f, anchors, t):
    """Gain at frequency f of a curve given as (frequency, gain journey) anchors,
    interpolated over log frequency and held flat beyond the outer anchors."""
    points = [(math.log(af), at(ag, t)) for af, ag in anchors]
    x = math.log(f)
    if x <= points[0][0]:
        return points[0][1]
    for (x0, g0), (x1, g1) in zip(points, points[1:]):
        if x <= x1:
            return g0 + (g1 - g0) * (x - x0) / (x1 - x0)
    return points[-1][1]


def graphic(n, lo, hi, q, anchors, scale=0.7, d=0.0, s=NONE, drive_below=None):
    """A bank of n bands from lo to hi that draws a gain curve. Neighbouring bands
    overlap, so each band takes only a share (scale) of the curve's gain. Drive
    applies to every band, or only to those below drive_below Hz."""
    bands = []
    for f in spread(n, lo, hi):
        band_drive = d if drive_below is None or f < drive_below else 0.0
        bands.append(B(f, q, lambda t, f=f: scale * curve(f, anchors, t), band_drive, s))
    return bands


def lowpass_cut(f, cutoff, slope, floor=-22.0):
    """Gain for a band at f that helps draw a low-pass at cutoff (dB per octave)."""
    return max(floor, -slope * max(0.0, math.log2(f / cutoff)))


def highpass_cut(f, cutoff, slope, floor=-22.0):
    return max(floor, -slope * max(0.0, math.log2(cutoff / f)))


def bump(f, centre, width_oct, gain):
    """A smooth bump in dB centred on a frequency, width in octaves."""
    x = math.log2(f / centre) / width_oct
    return gain * math.exp(-x * x)


# Vowel formants (male voice, Hz): F1, F2, F3.
VOWELS = {
    "u": (300, 870, 2240),
    "o": (570, 840, 2410),
    "a": (730, 1090, 2440),
    "ae": (660, 1720, 2410),
    "e": (530, 1840, 2480),
    "i": (270, 2290, 3010),
}


def preset(file_name, name, num_points, num_states, bands=None, rows=None):
    PRESETS.append(dict(file=file_name, name=name, numPoints=num_points,
                        numStates=num_states, bands=bands, rows=rows))


# --- Bass -------------------------------------------------------------------

preset("Bass--808-character.json", "808 Character", 8, 5, [
    B(30, 0.7, (-2, -5)),                          # rumble under the note
    B((50, 56), 1.2, (3, 6), (0.3, 1.8), TUBE),    # the 808's fundamental, pushed into the tube
    B((100, 112), 1.5, (0, 3), (0, 1.2), TANH),    # 2nd harmonic
    B((150, 168), 2.0, (0, 2.5), (0, 1.0), SOFT),  # 3rd harmonic
    B(320, 1.0, (-2, -4.5)),                       # box
    B(1200, 1.4, (0, 4), (0, 0.8), HARD),          # knock for small speakers
    B(3500, 1.0, (0, 2)),
    B(9000, 0.7, (-3, -1)),
])

preset("Bass--electric-bass.json", "Electric Bass Presence", 16, 5,
       graphic(16, 35, 12000, 2.2, [
           (35, -3), (70, (2, 1)), (120, (1, 0)), (300, (-2, -4)),
           (800, (0, 4)), (1500, (1, 6)), (2800, (0, 5)), (6000, (-2, 1)), (12000, -5)],
           d=(0.1, 0.6), s=TANH))

preset("Bass--growl-sweep.json", "Bass Growl", 4, 10, [
    B(60, 1.0, (2, 3)),
    B((250, 1400), 4.0, (6, 9), (0.5, 2.5), TANH),   # growl formant rising through the sweep
    B((600, 3400), 5.0, (3, 6), (0.2, 1.5), TANH),   # its partner formant
    B(6500, 0.8, (-6, -3)),
])

preset("Bass--harmonic-sweep.json", "Harmonic Sweep", 6, 7, [
    # 2nd to 7th harmonic of a 55 Hz bass; the emphasis travels up the series.
    B(55 * k, 6.0, lambda t, k=k: bump(k, 2 * 3.5 ** t, 0.45, 7.0) - 1.0, 0.8, TANH)
    for k in range(2, 8)
])

preset("Bass--sub-bass-enhancer.json", "Sub Bass Enhancer", 16, 5,
       graphic(16, 25, 240, 4.0, [
           (25, (-4, -6)), (35, (2, 4)), (50, (4, 7)), (70, (2, 5)),
           (100, (0, 1.5)), (160, (-1, -2.5)), (240, (-1, -3))],
           scale=0.45, d=(0.2, 1.6), s=TUBE, drive_below=90))

preset("Bass--sub-harmonics.json", "Sub Harmonics", 6, 5, [
    B(28, 0.9, -3),
    B(45, 1.2, (2, 6), (0.2, 2.5), TUBE),
    B(90, 1.6, (0, 4), (0, 1.5), TANH),
    B(135, 2.0, (0, 3), (0, 1.0), SOFT),
    B(180, 2.0, (0, 2)),
    B(260, 1.0, (-2, -3.5)),
])

preset("Bass--synth-bass-growl.json", "Synth Bass Growl", 16, 5,
       graphic(16, 30, 12000, 2.5, [
           (30, -3), (55, (3, 4)), (120, (0, 1)), (250, (-2, -3)), (500, (1, 5)),
           (900, (2, 7)), (1600, (0, 4)), (3000, (-1, 2)), (6000, (-3, -1)), (12000, (-6, -4))],
           d=(0.2, 2.2), s=TANH))

preset("Bass--upright-bass.json", "Upright Bass Warmth", 16, 5,
       graphic(16, 30, 12000, 2.2, [
           (30, (-4, -6)), (70, (2, 3)), (120, (2, 4)), (200, (1, 3)), (400, (-1, 0)),
           (700, (-2, -1)), (1500, (2, -1)), (3000, (1, -3)), (6000, (-1, -5)), (12000, (-3, -8))],
           d=(0.2, 1.2), s=TUBE, drive_below=250))

preset("Bass-808-shaper.json", "808 Bass Shaper", 16, 5,
       graphic(16, 30, 8000, 2.2, [
           (30, (-2, -4)), (50, (5, 2)), (80, (2, 3)), (120, (0, 3)), (200, (-2, 1)),
           (400, (-3, -2)), (800, (0, 3)), (1500, (0, 4)), (3000, (-2, 1)), (8000, (-4, -3))],
           d=(0.5, 2.0), s=TUBE, drive_below=150))


# --- Creative ---------------------------------------------------------------

preset("Creative--am-radio.json", "AM Radio", 10, 5, [
    # Band-limited to roughly 300 Hz - 3.5 kHz, narrowing as the signal gets weaker.
    B(30, 0.7, -18),
    B(70, 1.0, -18),
    B(130, 1.4, (-12, -15)),
    B(350, 1.5, (0, -4)),
    B(1000, 0.7, (5, 6), (0.8, 2.4), TUBE),         # the speaker's mid bump, driven
    B((2200, 1900), 1.6, (2, 3), (0.4, 1.2), SOFT),
    B((6800, 5600), 1.4, (-12, -15)),
    B(8000, 1.0, -18),
    B(12000, 0.8, -18),
    B(17000, 0.7, -16),
])

preset("Creative--bit-crusher.json", "Bit Crusher Sim", 12, 4, [
    B(50, 0.8, (-6, -14)),
    B(120, 1.0, (-2, -6)),
    B(1200, 0.9, (2, 5), (1.0, 3.0), HARD),
    B((4500, 2200), 1.0, (0, -6)),
] + [
    # Aliasing tones: inharmonic narrow peaks folding lower as the rate drops.
    B((f, f * 0.45), 8.0, (3, 7), (0.5, 2.5), HARD)
    for f in (5300, 6900, 8300, 10100, 12700, 14900)
] + [
    B((16000, 9000), 0.7, (-4, -16)),
    B(19000, 0.7, (-6, -20)),
])

preset("Creative--broken-speaker.json", "Broken Speaker", 10, 4, [
    B(45, 0.7, (-16, -24)),
    B(100, 0.9, (-12, -18)),
    B(220, 1.2, (-4, -10)),
    B((640, 560), 6.0, (6, 10), (1.0, 3.0), HARD),   # torn cone resonances
    B((1150, 1000), 7.0, (5, 9), (0.8, 2.6), HARD),
    B((2100, 1800), 6.0, (4, 8), (0.6, 2.2), HARD),
    B(3300, 2.0, (-3, -6)),
    B((6000, 4500), 1.0, (-10, -16)),
    B(10000, 0.8, (-14, -22)),
    B(15000, 0.7, (-14, -22)),
])

preset("Creative--comb-filter.json", "Comb Filter", 24, 6, [
    # Peaks at the comb's harmonics, notches between them; the comb sweeps up.
    B((180 * k, 600 * k), 8.0, 5.0) for k in range(1, 13)
] + [
    B((180 * (k + 0.5), 600 * (k + 0.5)), 8.0, -12.0) for k in range(0, 12)
])

preset("Creative--feedback-sim.json", "Feedback Simulator", 6, 8, [
    B(200, 1.0, (-2, -5)),
    B((320, 340), 9.0, (2, 8)),
    B((1200, 1350), 10.0, (3, 15), (0, 1.2), SOFT),   # the howl builds
    B((2600, 2900), 10.0, (2, 12), (0, 0.8), SOFT),
    B((4800, 5200), 9.0, (1, 8)),
    B(12000, 0.8, (-3, -8)),
])

preset("Creative--filter-sweep.json", "Filter Sweep", 8, 7, [
    # A resonant low-pass opening from 300 Hz to 12 kHz: fixed bands take the
    # slope's attenuation, one band rides the cut-off as its resonance.
    B(60, 0.8, 1.0),
    B((300, 12000), 4.0, 9.0, 0.5, TANH),
] + [
    B(f, 0.9, lambda t, f=f: lowpass_cut(f, geo(300, 12000, t), 6, -10))
    for f in (700, 1400, 2800, 5600, 10000, 16000)
])

preset("Creative--industrial.json", "Industrial", 16, 4, [
    B(55, 1.0, (4, 7), (1.0, 2.5), TUBE),
    B(240, 1.2, (-4, -8)),
] + [
    # Metallic, inharmonic partials (ratio 1.37) with heavy drive.
    B((150 * 1.37 ** k, 170 * 1.37 ** k), 7.0, (6 if k % 2 == 0 else -4, 9 if k % 2 == 0 else -7),
      (0.8, 3.0), (TANH, HARD))
    for k in range(2, 15)
] + [
    B(16000, 0.7, (-6, -12)),
])

preset("Creative--lofi-to-hifi.json", "Lo-Fi to Hi-Fi", 12, 6, [
    B((60, 25), 0.8, (-18, -1)),
    B((120, 35), 0.9, (-14, 0.5)),
    B((220, 60), 1.0, (-8, 1.5)),
    B((1500, 1200), 0.9, (5, 0), (1.5, 0), TUBE),       # lo-fi mid bump and grit fade out
    B(800, 1.2, (2, 0.5), (0.8, 0), SOFT),
    B(3000, 1.0, (0, 1)),
    B((4200, 12000), 1.2, (-8, 1)),
    B((6000, 15000), 1.0, (-16, 2)),
    B((9000, 18000), 0.9, (-22, 1.5)),
    B((13000, 19000), 0.8, (-22, 0.5)),
    B(17000, 0.7, (-20, 0)),
    B(5000, 2.0, (-3, 0.5)),
])

preset("Creative--resonator.json", "Resonator", 24, 4, [
    # A tuned string-like resonator: the harmonics of A2, C3, E3 and A3 in turn.
    B((110 * k, 130.81 * k, 164.81 * k, 220 * k), 10.0, 10.0 - 0.35 * k, 0.3, SOFT)
    for k in range(1, 25)
])

preset("Creative--robotic.json", "Robotic", 8, 12, [
    B(80, 0.8, -12),
    B(lambda t: 200 * 2 ** (11 * t / 12), 9.0, 9.0, 1.5, HARD),      # chromatic robot pitch
    B(lambda t: 200 * 2 ** (11 * t / 12) * 2.5, 9.0, 8.0, 1.2, HARD),
    B(lambda t: 200 * 2 ** (11 * t / 12) * 4.0, 9.0, 7.0),
    B(lambda t: 200 * 2 ** (11 * t / 12) * 5.5, 9.0, 6.0),
    B(lambda t: 200 * 2 ** (11 * t / 12) * 1.6, 8.0, -14.0),
    B(lambda t: 200 * 2 ** (11 * t / 12) * 3.2, 8.0, -14.0),
    B(9000, 0.8, -10),
])

preset("Creative--shimmer.json", "Shimmer", 16, 5, [
    B(120, 0.8, (0, -2)),
    B(320, 1.0, (-1, -3)),
    B(900, 1.0, (0, -1)),
    B(2000, 1.2, (0, 1)),
] + [
    # Glittering narrow peaks in the top octaves, rising and growing.
    B((f, f * 1.25), 5.0, (3 if k % 2 == 0 else 1, 7 if k % 2 == 0 else 3), (0, 0.6), TANH)
    for k, f in enumerate(spread(12, 3200, 14000))
])

SPECTRAL_FREEZE_CHORDS = (  # C, Am, F, G, Em, C (note numbers, MIDI)
    (48, 52, 55), (45, 48, 52), (41, 45, 48), (43, 47, 50), (40, 43, 47), (48, 52, 55))


def frozen_partial(k, t):
    chord = SPECTRAL_FREEZE_CHORDS[min(int(t * 5 + 0.5), 5)]
    # 20 partials: the chord's three notes through seven octaves, lowest first.
    notes = sorted(n + 12 * o for o in range(7) for n in chord)[:20]
    return 440 * 2 ** ((notes[k] - 69) / 12)


preset("Creative--spectral-freeze.json", "Spectral Freeze", 20, 6, [
    B(lambda t, k=k: frozen_partial(k, t), 10.0, 8.0 - 0.2 * k) for k in range(20)
])

preset("Creative--spectral-inversion.json", "Spectral Inversion", 8, 5, [
    # A smile curve that turns into its mirror image.
    B(f, 0.9, (g, -g)) for f, g in
    ((50, 6), (150, 3), (400, -3), (1000, -5), (2500, -3), (6000, 3), (11000, 5), (16000, 6))
])

preset("Creative--spectral-tilt.json", "Spectral Tilt", 8, 5, [
    B(f, 0.8, (-7 * x, 7 * x)) for f, x in zip(spread(8, 40, 16000), (-1, -0.7, -0.4, -0.15, 0.15, 0.4, 0.7, 1))
])

preset("Creative--underwater.json", "Underwater", 8, 4, [
    B(60, 0.8, (2, 4)),
    B((500, 250), 2.5, (4, 8), (0.3, 1.2), TUBE),      # muffled, resonant low mids
    B((2500, 700), 1.0, (-8, -14)),
    B((4000, 1400), 0.9, (-14, -20)),
    B((7000, 3000), 0.8, (-18, -24)),
    B((12000, 7000), 0.7, (-20, -24)),
    B(16000, 0.7, (-20, -24)),
    B((1200, 500), 4.0, (-4, 2)),
])



# --- Drums ------------------------------------------------------------------

preset("Drums--808-enhancer.json", "808 Enhancer", 8, 4, [
    B(28, 0.8, (-2, -5)),
    B(50, 1.1, (2, 7), (0.3, 2.5), TUBE),              # the sub tail, saturated
    B(100, 1.4, (0, 3), (0, 1.2), TANH),
    B(300, 1.0, (-2, -5)),
    B(700, 1.2, (0, -2)),
    B(2500, 1.5, (1, 5), (0, 1.0), HARD),              # the click
    B(5000, 1.0, (0, 2)),
    B(12000, 0.7, (-2, -4)),
])

# Scenes a drum bus passes through: tight, punchy, lo-fi, crunch, airy, hollow.
preset("Drums--drums-loop-morphs.json", "Drum Loop Morphs", 16, 16,
       graphic(16, 30, 16000, 2.4, [
           (30, (-4, 2, -10, 0, -4, -2)), (60, (1, 5, -4, 3, 0, 2)), (120, (0, 3, 0, 2, -1, 1)),
           (300, (-2, -3, 3, 1, -3, -8)), (700, (0, -1, 5, 4, -1, -9)), (1500, (0, 1, 3, 5, 0, -6)),
           (3000, (1, 3, -4, 3, 3, 1)), (6000, (1, 2, -10, 1, 5, 3)), (12000, (0, 1, -14, -3, 7, 4)),
           (16000, (-1, 0, -14, -6, 6, 3))],
           d=(0.1, 0.6, 1.4, 2.6, 0.4, 0.2), s=(NONE, TANH, TUBE, HARD, SOFT, NONE)))

preset("Drums--hihat-shimmer.json", "Hi-Hat Shimmer", 8, 5, [
    B(150, 0.8, (-6, -10)),                            # bleed under the hats
    B(400, 1.0, (-3, -5)),
    B(1000, 1.0, (-1, -2)),
    B(3500, 2.0, (-1, -4)),                            # clang
    B(6000, 1.2, (1, 2)),
    B((8500, 9500), 1.4, (1, 4), (0, 0.5), TANH),
    B((12000, 13000), 1.2, (2, 6)),
    B(16000, 0.9, (1, 5)),
])

# Kick characters: round sub, tight click, boxy vintage, modern hard, 808 boom, soft thud.
preset("Drums--kick-scultor.json", "Kick Sculptor", 16, 16,
       graphic(16, 25, 12000, 2.4, [
           (25, (-2, -8, -6, -4, 0, -5)), (50, (6, 1, 2, 4, 8, 3)), (80, (3, 4, 3, 5, 4, 6)),
           (150, (0, 1, 4, 0, -1, 3)), (350, (-4, -6, 3, -6, -4, 0)), (800, (-1, -1, 2, -2, -2, -3)),
           (2500, (0, 6, -2, 5, 1, -5)), (5000, (-2, 4, -6, 4, -3, -8)), (12000, (-5, 0, -10, 1, -6, -12))],
           scale=0.8, d=(0.2, 0.8, 1.5, 2.2, 1.2, 0.4), s=(TUBE, HARD, TUBE, HARD, TANH, TUBE), drive_below=200))

preset("Drums--overhead-enhancer.json", "Overhead Enhancer", 10, 4, [
    B(60, 0.8, (-3, -8)),                              # kick bleed
    B(200, 1.0, (-1, -3)),
    B(400, 1.2, (-2, -5)),                             # box
    B(900, 1.0, (0, -1)),
    B(2500, 1.5, (0, 1)),
    B(4500, 1.5, (0, -2)),                             # harsh stick
    B(7000, 1.2, (1, 3)),
    B(10000, 1.0, (1, 4), (0, 0.4), TANH),
    B(13000, 1.0, (1, 5)),
    B(17000, 0.8, (0, 3)),
])

preset("Drums--parallel-crush.json", "Parallel Crush", 12, 5, [
    B(f, q, (g * 0.4, g), (d0, d1), s) for f, q, g, d0, d1, s in (
        (40, 0.9, 3, 0.5, 2.0, TUBE), (80, 1.0, 5, 0.6, 2.5, TUBE), (160, 1.2, 2, 0.6, 2.5, TANH),
        (320, 1.2, -3, 0.3, 1.5, TANH), (600, 1.2, -5, 0.2, 1.2, NONE), (1100, 1.2, -3, 0.5, 2.0, HARD),
        (2000, 1.4, 2, 0.8, 3.0, HARD), (3500, 1.4, 4, 0.8, 3.0, HARD), (5500, 1.2, 3, 0.6, 2.5, TANH),
        (8000, 1.0, 4, 0.4, 2.0, TANH), (11000, 1.0, 5, 0.3, 1.5, SOFT), (15000, 0.8, 3, 0, 0.5, SOFT))
])

DRUM_MODES = (1.0, 1.59, 2.14, 2.30, 2.65, 2.92)   # circular membrane mode ratios

preset("Drums--resonant-shells.json", "Resonant Shells", 8, 5, [
    B(lambda t, r=r: geo(90, 180, t) * r, 6.0, 7.0 - 0.8 * k, (0.2, 0.8), TANH)
    for k, r in enumerate(DRUM_MODES)
] + [
    B(600, 1.0, (-2, -4)),
    B(4000, 1.4, (1, 4)),                              # stick attack
])

preset("Drums--room-shaper.json", "Room Shaper", 10, 5, [
    B(50, 0.8, (-2, 1)),
    B(120, 1.0, (-1, 3)),
    B(250, 1.2, (-4, 4)),                              # room boom: dry to big
    B(450, 1.4, (-3, 3)),
    B((800, 700), 3.0, (-1, 3)),
    B((1300, 1150), 3.0, (0, 2)),
    B(2500, 1.2, (2, -1)),
    B(5000, 1.0, (2, -3)),                             # the far room loses its edge
    B(9000, 0.9, (1, -6)),
    B(15000, 0.8, (0, -8)),
])

# Snare characters: fat body, dry crack, ringing vintage, trashy lo-fi, bright pop, dark brush.
preset("Drums--snare-sculptor.json", "Snare Sculptor", 16, 16,
       graphic(16, 60, 16000, 2.6, [
           (60, (-4, -8, -6, -10, -8, -3)), (120, (1, -4, 0, -6, -3, 2)), (200, (6, 0, 3, 2, 2, 4)),
           (400, (-2, -4, 2, 4, -3, 1)), (900, (0, -2, 5, 6, -1, -1)), (2000, (1, 5, 1, -2, 3, -2)),
           (4000, (0, 6, -1, -6, 5, -4)), (7000, (-2, 3, -3, -12, 5, -3)), (10000, (-4, 1, -6, -14, 6, -6)),
           (16000, (-6, -1, -9, -14, 4, -10))],
           scale=0.8, d=(0.3, 1.0, 0.6, 2.6, 0.5, 0.1), s=(TUBE, HARD, TANH, HARD, SOFT, NONE)))

preset("Drums--tom-body.json", "Tom Body", 6, 8, [
    B((80, 200), 2.0, (5, 4), (0.4, 0.8), TUBE),       # body: floor tom up to rack tom
    B((160, 400), 1.6, (2, 1)),
    B((350, 700), 1.4, (-4, -3)),                      # box above the body
    B(1200, 1.0, (-1, 0)),
    B((3200, 4500), 1.6, (2, 4)),                      # stick attack
    B(10000, 0.8, (-4, -2)),
])

preset("Drums--transient-attack.json", "Transient Attack", 8, 5, [
    B(50, 0.9, (0, -2)),
    B(200, 1.0, (0, -2)),
    B(500, 1.2, (-1, -3)),
    B(1500, 1.4, (0, 2)),
    B(3000, 1.6, (1, 5), (0, 1.2), HARD),
    B(5000, 1.6, (1, 6), (0, 1.0), HARD),
    B(8000, 1.2, (0, 3)),
    B(14000, 0.8, (0, 2)),
])


# --- General ----------------------------------------------------------------

preset("General--basic-4band-morph.json", "Basic 4-Band Morph", 4, 5, rows=[
    [(100, 1.0, 0, 0, NONE), (500, 1.2, 4, 0.5, TANH), (2000, 0.8, -5, 0, NONE), (8000, 1.1, 2, 0.3, SOFT)],
    [(120, 1.1, 3, 0.8, TANH), (600, 1.0, 6, 1.0, TUBE), (2200, 0.9, -4, 0, NONE), (9000, 1.2, 4, 0.5, SOFT)],
    [(80, 0.9, 6, 1.2, TUBE), (450, 1.3, -2, 0, NONE), (1800, 1.0, 3, 0.4, TANH), (7500, 0.8, -6, 0, NONE)],
    [(140, 1.2, -4, 0, NONE), (700, 0.7, -6, 0, NONE), (2500, 1.1, 5, 0.7, HARD), (10000, 1.0, 6, 0.6, TANH)],
    [(90, 0.8, -6, 0, NONE), (550, 1.4, 0, 0.3, SOFT), (1900, 0.6, 6, 1.5, TUBE), (8500, 1.3, -3, 0, NONE)],
])

preset("General--body-vs-presence.json", "Body vs Presence", 5, 5, [
    B(80, 0.8, (2, -2)),
    B(220, 1.0, (5, -2)),                              # body
    B(600, 1.0, (1, -1)),
    B(3500, 1.2, (-2, 5)),                             # presence
    B(9000, 0.9, (-2, 2)),
])

preset("General--focus-sweep.json", "Focus Sweep", 3, 8, [
    B((70, 2700), 0.7, -3),                            # wide dips either side of the focus
    B((200, 8000), 3.0, 7.0),
    B((600, 19000), 0.7, -3),
])

preset("General--frequency-sweep.json", "Frequency Sweep", 2, 12, [
    B((60, 6000), 2.5, 9.0),
    B((180, 18000), 3.0, 5.0),                         # a twelfth above, sweeping with it
])

preset("General--gentle-tilt.json", "Gentle Tilt", 4, 5, [
    B(80, 0.6, (2.5, -2.5)),
    B(300, 0.7, (1.5, -1)),
    B(3000, 0.7, (-1, 1.5)),
    B(10000, 0.6, (-2.5, 2.5)),
])

preset("General--low-pass-to-high-pass-morph.json", "Low-Pass to High-Pass Morph", 6, 7, [
    # Fixed bands draw a low-pass whose cut-off opens out of the audio range
    # while a high-pass rises from below it: dark, through band-pass, to thin.
    B(f, 0.7, lambda t, f=f: 0.8 * (lowpass_cut(f, geo(700, 25000, t), 12, -18)
                                    + highpass_cut(f, geo(15, 2500, t), 12, -22)))
    for f in (40, 110, 300, 1800, 5000, 13000)
])

preset("General--mud-to-clarity.json", "Mud to Clarity", 5, 4, [
    B(90, 0.8, (2, 0)),
    B(280, 1.2, (4, -6)),                              # mud
    B(500, 1.2, (2, -3)),
    B(3500, 1.2, (-3, 3)),                             # clarity
    B(11000, 0.8, (-3, 2)),
])

preset("General--resonant-peak.json", "Resonant Peak", 3, 6, [
    B(100, 0.8, (0, -3)),
    B((800, 3000), (2.0, 10.0), (6, 12), (0, 0.8), SOFT),
    B(12000, 0.8, (0, -3)),
])

PENTATONIC_A = (57, 60, 62, 64, 67)   # A minor pentatonic (A C D E G)

preset("General--resonate-16-band.json", "Resonate 16-Band", 16, 5, [
    # The scale through three octaves and a bit, transposed up by a fourth over the morph.
    B(lambda t, n=n: 440 * 2 ** ((n + 5 * t - 69) / 12), 8.0, 5.0, 0.2, SOFT)
    for n in sorted(p + 12 * o for o in range(4) for p in PENTATONIC_A)[:16]
])

preset("General--spectrum-focus.json", "Spectrum Focus", 6, 5, [
    B(40, 0.8, (1, -12)),
    B(120, 0.9, (1, -8)),
    B(800, 1.0, (0, 3)),
    B(1800, 1.0, (0, 4)),                              # the focus
    B(7000, 0.9, (1, -8)),
    B(15000, 0.8, (2, -12)),
])

# Top loops (percussion without the kick): thin, bright, crunchy, dark, wide, telephone.
preset("General--top-loop-shaper.json", "Top Loop Shaper", 16, 16,
       graphic(16, 40, 16000, 2.4, [
           (40, (-10, -14, -8, -6, -12, -16)), (100, (-6, -10, -4, -1, -8, -14)), (250, (-2, -6, 1, 2, -4, -8)),
           (600, (0, -3, 3, 1, -2, 4)), (1500, (1, 0, 4, -2, 0, 6)), (3500, (2, 3, 2, -4, 2, 0)),
           (7000, (2, 5, 0, -7, 4, -10)), (12000, (1, 6, -3, -10, 5, -16)), (16000, (0, 4, -5, -12, 3, -18))],
           scale=0.8, d=(0.1, 0.4, 2.2, 0.6, 0.2, 1.2), s=(NONE, SOFT, HARD, TUBE, NONE, HARD)))

preset("General--vintage-rolloff.json", "Vintage Rolloff", 5, 4, [
    B((35, 90), 0.8, (-6, -14)),
    B(150, 1.0, (1, 2), (0.2, 1.0), TUBE),
    B(1200, 1.0, (0, 1.5)),
    B((12000, 5000), 0.8, (-6, -12)),
    B(16000, 0.7, (-8, -16)),
])


# --- Genre ------------------------------------------------------------------

preset("Genre--ambient.json", "Ambient", 6, 5, [
    B(60, 0.8, (0, 2)),
    B(300, 1.0, (0, -3)),
    B(1000, 1.0, (0, -3)),                             # soften the mids
    B(3500, 1.2, (0, -4)),                             # and the attack
    B(9000, 1.0, (1, 4), (0, 0.4), TANH),
    B(15000, 0.8, (1, 5)),                             # air for space
])

preset("Genre--drum-and-bass.json", "Drum and Bass", 7, 5, [
    B(45, 1.0, (2, 5), (0.3, 1.5), TUBE),              # sub
    B(150, 1.0, (0, -2)),
    B(400, 2.0, (1, 4), (0.2, 2.0), TANH),             # reese growl
    B(800, 2.0, (0, 3), (0.2, 1.8), TANH),
    B(2200, 1.4, (1, 4)),                              # snare crack
    B(6000, 1.0, (0, 2)),
    B(13000, 0.8, (1, 4)),
])

preset("Genre--dubstep.json", "Dubstep", 7, 5, [
    B(45, 1.0, (3, 6), (0.5, 2.0), TUBE),
    B(120, 1.2, (0, -3)),
    B((400, 700), 4.0, (3, 8), (0.5, 3.0), HARD),      # wobble growl
    B((1000, 1500), 4.0, (2, 6), (0.5, 2.5), HARD),
    B(3000, 1.4, (1, 4)),
    B(7000, 1.0, (0, 2)),
    B(14000, 0.8, (-2, 0)),
])

preset("Genre--edm-big-room.json", "EDM Big Room", 6, 5, [
    B(60, 1.0, (2, 6), (0.3, 1.5), TUBE),              # kick punch
    B(300, 1.2, (-2, -5)),
    B(900, 1.2, (0, -2)),
    B(3000, 1.2, (1, 5), (0, 0.8), SOFT),              # lead
    B(8000, 1.0, (1, 3)),
    B(13000, 0.8, (1, 5)),
])

preset("Genre--future-bass.json", "Future Bass", 6, 5, [
    B(60, 1.0, (1, 4)),
    B(400, 1.2, (-2, -5)),
    B(1500, 1.0, (0, 2), (0, 1.0), SOFT),
    B(5500, 1.2, (2, 6), (0.2, 1.2), SOFT),            # supersaw sheen
    B(9000, 1.0, (1, 4)),
    B(15000, 0.8, (0, 3)),
])

preset("Genre--house.json", "House", 6, 5, [
    B(100, 1.2, (1, 5), (0.2, 1.4), TUBE),             # kick
    B(250, 1.2, (-1, -4)),
    B(800, 1.0, (0, 2)),                               # warm mids
    B(3000, 1.2, (0, 1.5)),
    B(10000, 1.0, (1, 4)),                             # hats
    B(15000, 0.8, (0, 2)),
])

preset("Genre--lo-fi.json", "Lo-Fi", 6, 5, [
    B((80, 160), 0.9, (-6, -14)),
    B(250, 1.0, (1, 3), (0.5, 2.0), TUBE),
    B(1000, 1.0, (1, 3), (0.3, 1.5), TUBE),
    B((4000, 2800), 1.0, (-4, -8)),
    B((7000, 5000), 0.9, (-8, -14)),
    B(13000, 0.8, (-10, -18)),
])

preset("Genre--synthwave.json", "Synthwave", 6, 5, [
    B(80, 1.0, (1, 4), (0.2, 1.0), TUBE),
    B(200, 1.0, (1, 3), (0.2, 1.2), TUBE),             # analogue warmth
    B(700, 1.0, (0, -2)),
    B(4000, 1.2, (1, 5), (0, 0.6), SOFT),              # gated sheen
    B(9000, 1.0, (0, 2)),
    B(15000, 0.8, (0, -3)),                            # tape top
])

preset("Genre--techno.json", "Techno", 6, 5, [
    B(50, 1.0, (2, 5), (0.5, 2.5), TANH),              # kick and rumble
    B(120, 1.4, (1, 4), (0.3, 2.0), TANH),
    B(350, 1.2, (-2, -5)),
    B(1000, 2.0, (0, 3), (0.2, 2.0), HARD),
    B(8000, 1.2, (1, 4)),                              # hats
    B(14000, 0.8, (0, 2)),
])

preset("Genre--trance.json", "Trance", 6, 5, [
    B(50, 1.0, (1, 4)),
    B(250, 1.2, (-2, -5)),
    B(1000, 1.0, (0, -1)),
    B(4000, 1.2, (2, 6), (0.2, 1.0), SOFT),            # supersaw lead
    B(8000, 1.0, (1, 3)),
    B(12000, 0.8, (1, 5)),
])



# --- Guitars ----------------------------------------------------------------

preset("Guitars--acoustic-body.json", "Acoustic Body", 5, 5, [
    B(70, 0.8, (-6, -1)),                              # boom under the body
    B((140, 110), 1.2, (-1, 5)),                       # body: thin to full
    B(400, 1.4, (-2, -4)),                             # box
    B(3000, 1.2, (2, 0)),
    B(11000, 0.8, (3, 1)),                             # sparkle
])

# Cabinets: open 1x12, 2x12, closed 4x12, vintage, modern, tiny practice amp.
preset("Guitars--cabinet-morph.json", "Cabinet Morph", 8, 6, [
    B((90, 110, 75, 120, 85, 180), 1.4, (2, 3, 5, 2, 4, -2)),          # cabinet thump
    B(40, 0.8, (-8, -6, -4, -10, -6, -16)),
    B((450, 400, 350, 600, 500, 700), 1.2, (-1, -2, -4, 2, -5, 3)),
    B((1200, 1300, 1400, 1100, 1500, 900), 1.4, (1, 0, 0, 3, -1, 5)),
    B((2500, 2800, 3000, 2200, 3200, 2000), 2.0, (4, 5, 6, 2, 7, 3), (0.3, 0.5, 0.8, 0.6, 1.2, 1.5),
      (TUBE, TUBE, TANH, TUBE, HARD, HARD)),           # presence peak
    B((5500, 6000, 5000, 4000, 6500, 3500), 1.0, (-8, -6, -10, -14, -6, -16)),   # speaker roll-off
    B(9000, 0.8, (-12, -10, -14, -18, -10, -20)),
    B(15000, 0.7, (-14, -12, -16, -20, -12, -22)),
])

preset("Guitars--clean-to-driven.json", "Clean to Driven", 6, 5, [
    B(80, 0.9, (0, -4)),                               # tighten the low end as it drives
    B(200, 1.0, (1, 2), (0, 1.5), TUBE),
    B(800, 1.0, (0, 5), (0, 3.0), TUBE),               # mid hump
    B(1800, 1.2, (0, 3), (0, 2.5), TANH),
    B(4000, 1.2, (1, 2), (0, 1.5), HARD),
    B(9000, 0.8, (1, -5)),                             # tame the fizz
])

preset("Guitars--mid-scoop.json", "Mid Scoop", 5, 5, [
    B(100, 0.9, (0, 4)),
    B(400, 1.0, (0, -4)),
    B(700, 0.9, (0, -10)),                             # the scoop
    B(1400, 1.0, (0, -4)),
    B(5000, 0.9, (0, 4)),
])

preset("Guitars--presence-bite.json", "Presence Bite", 6, 5, [
    B(100, 0.8, (0, -2)),
    B(300, 1.2, (0, -2)),
    B(1500, 1.2, (0, 2)),
    B(2800, 1.6, (2, 8), (0.2, 1.4), TANH),            # bite
    B(4200, 1.6, (1, 5)),
    B(7000, 1.2, (0, -4)),                             # keep the fizz out of it
])

preset("Guitars--solo-presence.json", "Solo Presence", 5, 5, [
    B(90, 0.8, (0, -4)),
    B(250, 1.0, (0, -3)),
    B(1000, 1.0, (1, 5), (0.2, 1.5), TUBE),            # forward mids
    B(2000, 1.2, (1, 4)),
    B(6000, 1.0, (0, -3)),
])

preset("Guitars--wah-sweep.json", "Wah Sweep", 2, 9, [
    B((400, 2200), 5.0, 12.0, 0.6, TANH),              # the pedal from heel to toe
    B(90, 0.8, -6),
])


# --- Instruments ------------------------------------------------------------

preset("Instruments--brass-bite.json", "Brass Bite", 4, 5, [
    B(200, 1.0, (0, -3)),
    B(1200, 1.2, (1, 4), (0.2, 1.5), TUBE),
    B(2500, 1.4, (1, 6), (0.2, 1.2), TANH),            # bite
    B(8000, 0.8, (0, -3)),
])

preset("Instruments--electric-keys.json", "Electric Keys", 4, 5, [
    B(200, 1.0, (1, 4)),                               # warmth
    B(1000, 1.2, (0, 4), (0.2, 2.2), TUBE),            # bark
    B((3500, 3000), 2.0, (3, 0)),                      # tine bell
    B(10000, 0.8, (1, -4)),
])

preset("Instruments--filter-sweep.json", "Filter Sweep", 4, 7, [
    B((200, 8000), 4.0, 8.0, 0.4, TANH),               # resonance at the cut-off
    B((400, 16000), 1.0, -12.0),                       # slope above it
    B((900, 19500), 0.8, (-18, -4)),
    B(60, 0.8, 1.0),
])

preset("Instruments--organ-growl.json", "Organ Growl", 5, 5, [
    B(80, 1.0, (1, 4), (0.3, 1.5), TUBE),              # bass drawbar
    B(300, 1.2, (-1, -3)),
    B(700, 2.0, (1, 6), (0.5, 3.0), TANH),             # growl of the overdriven cabinet
    B(2000, 1.4, (0, 3), (0.2, 1.5), TANH),
    B(8000, 0.8, (0, -5)),
])

preset("Instruments--pad-warmth.json", "Pad Warmth", 4, 5, [
    B(150, 0.9, (1, 4), (0, 1.0), TUBE),
    B(400, 1.0, (0, 2)),
    B(4000, 1.0, (0, -4)),
    B(12000, 0.7, (0, -7)),
])

preset("Instruments--piano-presence.json", "Piano Presence", 5, 5, [
    B(80, 0.8, (0, -2)),
    B(300, 1.0, (0, -3)),
    B(1200, 1.2, (0, 1.5)),
    B(3500, 1.2, (1, 5)),
    B(10000, 0.8, (1, 3)),
])

preset("Instruments--pluck-attack.json", "Pluck Attack", 4, 5, [
    B(150, 1.0, (0, -3)),
    B(500, 1.2, (0, -2)),
    B(3000, 1.6, (1, 6), (0, 1.0), HARD),              # pick transient
    B(7000, 1.2, (0, 4)),
])

preset("Instruments--resonant-sweep.json", "Resonant Sweep", 2, 9, [
    B((200, 6000), 9.0, 12.0, 0.5, SOFT),
    B((400, 12000), 8.0, 6.0),                         # an octave above, sweeping with it
])

preset("Instruments--string-shimmer.json", "String Shimmer", 4, 5, [
    B(250, 1.0, (0, -3)),
    B(3000, 1.2, (0, 2)),
    B(8000, 1.4, (1, 5), (0, 0.6), TANH),
    B(14000, 0.8, (1, 6)),
])

preset("Instruments--vowel-morph.json", "Vowel Morph", 3, 6, [
    # u, o, a, ae, e, i: three formants glide from a closed back to a closed front vowel.
    B(tuple(VOWELS[v][k] for v in ("u", "o", "a", "ae", "e", "i")), 6.0, 10.0 - 2 * k, 0.3, SOFT)
    for k in range(3)
])


# --- Mix and Master ---------------------------------------------------------

preset("Mix and Master--air-presence.json", "Air & Presence", 8, 5, [
    B(40, 0.8, (0, -1)),
    B(250, 1.0, (0, -1)),
    B(1000, 1.0, 0.0),
    B(3000, 1.2, (1, 2.5)),                            # presence
    B(5000, 1.2, (0.5, 2)),
    B(10000, 1.0, (1.5, 3)),
    B(13000, 0.9, (2, 5)),                             # air
    B(17000, 0.8, (1.5, 4)),
])

preset("Mix and Master--analog-glue.json", "Analog Glue", 6, 5, [
    B(60, 0.8, (0.5, 1.5), (0.1, 1.4), TUBE),
    B(200, 0.8, (0.5, 1), (0.1, 1.4), TUBE),
    B(800, 0.8, 0.0, (0.1, 1.3), SOFT),
    B(3000, 0.8, (0, -1), (0.1, 1.2), SOFT),
    B(8000, 0.8, (0, 1), (0, 0.6), TANH),
    B(17000, 0.7, (0, -2.5)),
])

preset("Mix and Master--console-warmth.json", "Console Warmth", 10, 5, [
    B(40, 1.0, (0.5, 2), (0.1, 1.2), TUBE),            # transformer low bump
    B(90, 0.9, (0.5, 1.5), (0.1, 1.0), TUBE),
    B(200, 0.9, (0.5, 2), (0.1, 1.0), TUBE),
    B(400, 1.0, (0, 1)),
    B(900, 1.0, (0, -0.5)),
    B(2000, 1.0, (0, -1)),
    B(4000, 1.0, (0, -1.5)),
    B(8000, 0.9, (0, -2)),
    B(13000, 0.8, (0, -3)),
    B(19000, 0.7, (-1, -4)),
])

preset("Mix and Master--glue-bus.json", "Glue Bus", 8, 5, [
    B(50, 0.8, (0, 1), (0.1, 1.2), TANH),
    B(120, 0.9, (0, 1)),
    B(300, 1.0, (0, -1)),
    B(700, 1.0, 0.0, (0.1, 1.0), SOFT),
    B(1800, 1.0, (0, 0.5)),
    B(4000, 1.0, (0, -1), (0.1, 0.8), SOFT),
    B(9000, 0.9, (0, 1)),
    B(16000, 0.8, (0, -1.5)),
])

preset("Mix and Master--harshness-tamer.json", "Harshness Tamer", 8, 5, [
    B(200, 1.0, 0.0),
    B(1000, 1.0, (0, 0.5)),
    B(2500, 3.0, (-1, -5)),
    B(3300, 3.5, (-1.5, -6)),                          # the harsh band, deepening
    B(4200, 3.0, (-1, -5)),
    B(6000, 2.5, (-0.5, -3)),
    B(8500, 2.0, (0, -2)),
    B(13000, 0.8, (0, 1)),
])

preset("Mix and Master--loudness-contour.json", "Loudness Contour", 8, 5, [
    # Equal-loudness compensation: more smile for quieter listening.
    B(f, q, (g * 0.2, g)) for f, q, g in
    ((30, 0.8, 5), (60, 0.8, 4), (120, 0.9, 2), (400, 1.0, -1), (1000, 1.0, -1.5),
     (3500, 1.2, -1), (9000, 0.9, 2), (15000, 0.8, 4))
])

preset("Mix and Master--master-polish.json", "Master Polish", 12, 5, [
    B(f, q, (g * 0.2, g * 1.6), (d * 0.2, d * 3), s) for f, q, g, d, s in (
        (25, 0.8, -3, 0, NONE), (50, 0.9, 1, 0.4, SOFT), (100, 0.9, 0.5, 0, NONE), (250, 1.0, -1.5, 0, NONE),
        (500, 1.0, -1, 0, NONE), (1000, 1.0, 0, 0.4, SOFT), (2000, 1.0, 0.5, 0, NONE), (3500, 1.2, 1.5, 0, NONE),
        (6000, 1.2, 0.5, 0.4, SOFT), (10000, 1.0, 2, 0, NONE), (14000, 0.9, 3, 0, NONE), (19000, 0.8, 1, 0, NONE))
])

preset("Mix and Master--mid-scoop-focus.json", "Mid Scoop / Focus", 8, 5, [
    # From a scooped mix (state 1) to a mid-forward focus (state 5).
    B(f, q, (g, -g * 0.8)) for f, q, g in
    ((50, 0.8, 1.5), (150, 1.0, 1), (400, 1.0, -2.5), (800, 1.0, -4), (1500, 1.0, -3),
     (3000, 1.2, -1), (8000, 1.0, 1.5), (14000, 0.8, 2))
])

preset("Mix and Master--spectrum-sweep.json", "Spectrum Sweep", 8, 6, [
    # A broad lift walking through the spectrum; the other bands stay still.
    B(f, 1.2, lambda t, f=f: bump(f, geo(60, 12000, t), 0.9, 5.0))
    for f in spread(8, 50, 15000)
])

preset("Mix and Master--sub-to-punch.json", "Sub to Punch", 8, 5, [
    B(25, 0.8, -3),
    B(40, 1.2, (4, -1)),                               # sub
    B(60, 1.2, (3, 0)),
    B(100, 1.4, (0, 4), (0, 1.0), TUBE),               # punch
    B(150, 1.4, (0, 3)),
    B(350, 1.0, (-1, -3)),
    B(2500, 1.2, (0, 2)),
    B(5000, 1.0, (0, 1.5)),
])

preset("Mix and Master--tape-character.json", "Tape Character", 10, 5, [
    B(30, 0.9, (-2, -5)),
    B(70, 1.2, (1, 3), (0.2, 1.2), TUBE),              # head bump
    B(140, 1.0, (0.5, 1), (0.2, 1.0), TUBE),
    B(400, 1.0, (0, 0.5), (0.1, 0.8), SOFT),
    B(1000, 1.0, 0.0, (0.1, 0.8), SOFT),
    B(3000, 1.6, (0, -1.5)),
    B(6000, 1.0, (0, -1)),
    B(10000, 0.9, (-0.5, -3)),
    B(14000, 0.8, (-1, -5)),
    B(18000, 0.7, (-2, -7)),
])

preset("Mix and Master--tilt-eq.json", "Tilt EQ", 10, 7, [
    B(f, 0.7, (-3.5 * x, 3.5 * x)) for f, x in
    zip(spread(10, 30, 18000), (-1, -0.8, -0.6, -0.35, -0.12, 0.12, 0.35, 0.6, 0.8, 1))
])


# --- Piano ------------------------------------------------------------------

preset("Piano--bright-modern.json", "Bright Modern", 6, 5, [
    B(60, 0.8, (0, -2)),
    B(250, 1.0, (0, -3)),
    B(1000, 1.0, (0, 1)),
    B(3000, 1.2, (1, 4)),
    B(7000, 1.0, (1, 4), (0, 0.5), SOFT),
    B(13000, 0.8, (1, 5)),
])

preset("Piano--concert-grand.json", "Concert Grand", 6, 5, [
    B(50, 0.8, (0, 3)),                                # low strings
    B(120, 1.0, (0, 3)),
    B(500, 1.0, (0, -3)),
    B(1500, 1.2, (0, 1.5)),
    B(4000, 1.2, (0, 3)),
    B(12000, 0.8, (0, 4.5)),                             # hall air
])

preset("Piano--lofi-tape.json", "Lo-Fi Tape", 5, 5, [
    B((60, 120), 0.9, (-4, -12)),
    B(300, 1.0, (1, 3), (0.3, 2.0), TUBE),
    B(1200, 1.0, (1, 3), (0.3, 1.5), SOFT),
    B((6000, 3500), 0.9, (-6, -12)),
    B(12000, 0.8, (-8, -18)),
])

preset("Piano--mix-cut-through.json", "Mix Cut-Through", 6, 5, [
    B(80, 0.8, (-2, -8)),                              # leave the lows to the bass
    B(250, 1.0, (-1, -4)),
    B(900, 1.2, (0, 2)),
    B(2500, 1.4, (1, 5)),
    B(5000, 1.2, (0, 3)),
    B(12000, 0.8, (0, 2)),
])

preset("Piano--shimmer-sweep.json", "Shimmer Sweep", 4, 6, [
    B(300, 1.0, (0, -2)),
    B((3000, 9000), 4.0, 6.0, 0.3, TANH),              # a glinting band rising
    B((5000, 15000), 4.0, 4.0),
    B(16000, 0.8, (1, 4)),
])

preset("Piano--warm-vintage.json", "Warm Vintage", 5, 5, [
    B(100, 0.9, (1, 3), (0.2, 1.2), TUBE),
    B(250, 1.0, (1, 3)),
    B(2500, 1.0, (0, -2)),
    B(6000, 0.9, (-1, -5)),
    B(12000, 0.8, (-2, -8)),
])


# --- Strings ----------------------------------------------------------------

preset("Strings--cello-body.json", "Cello Body", 5, 5, [
    B(60, 0.8, (-2, -4)),
    B((220, 180), 1.4, (0, 6), (0, 1.2), TUBE),        # the body resonance
    B(500, 1.2, (0, -2)),
    B(1500, 1.2, (1, 2)),
    B(6000, 0.9, (0, -3)),
])

preset("Strings--cinematic-swell.json", "Cinematic Swell", 8, 6, [
    B(40, 0.8, (-4, 3)),
    B(90, 0.9, (-2, 4)),                               # weight arrives
    B(200, 1.0, (0, 2)),
    B(450, 1.0, (0, -2)),
    B(1200, 1.0, (0, 1)),
    B(3000, 1.2, (-2, 3)),
    B(7000, 1.0, (-4, 4), (0, 0.5), TANH),             # and the top opens
    B(13000, 0.8, (-6, 5)),
])

preset("Strings--orchestral-warm-bright.json", "Orchestral Warm to Bright", 6, 5, [
    B(80, 0.8, (2, -1)),
    B(200, 1.0, (3, -1)),
    B(500, 1.0, (1, -1)),
    B(2500, 1.2, (-2, 3)),
    B(6000, 1.0, (-3, 3)),
    B(12000, 0.8, (-4, 4)),
])

preset("Strings--resonance-bloom.json", "Resonance Bloom", 4, 5, [
    B(196, 7.0, (2, 9), (0, 0.6), SOFT),               # open G resonance blooming
    B(294, 7.0, (1, 7)),                               # D
    B(440, 7.0, (0, 6)),                               # A
    B(660, 7.0, (0, 5)),                               # E
])

preset("Strings--rosin-texture.json", "Rosin Texture", 6, 5, [
    B(150, 1.0, (0, -2)),
    B(600, 1.0, (0, -1)),
    B(2000, 1.2, (0, 2)),
    B(4000, 1.6, (1, 5), (0, 1.2), HARD),              # bow grit
    B(6500, 1.6, (1, 4), (0, 0.8), HARD),
    B(12000, 0.8, (0, 2)),
])

preset("Strings--solo-violin.json", "Solo Violin", 5, 5, [
    B(150, 0.8, (-2, -8)),
    B(450, 1.2, (0, 4)),                               # body
    B(1200, 1.2, (0, -2)),                             # nasal
    B(3000, 1.4, (0, 5)),                              # brilliance
    B(9000, 0.8, (0, 3)),
])


# --- Synths -----------------------------------------------------------------

preset("Synths--lead-presence.json", "Lead Presence", 5, 5, [
    B(120, 0.9, (0, -3)),
    B(400, 1.2, (0, -2)),
    B(1500, 1.2, (1, 4), (0, 1.0), SOFT),
    B(3500, 1.4, (1, 6)),
    B(9000, 0.9, (0, 2)),
])

preset("Synths--pad-evolution.json", "Pad Evolution", 5, 6, [
    B((200, 150, 250, 300, 180, 220), 1.0, (3, 1, -1, 2, 4, 0)),
    B((600, 800, 1000, 700, 500, 900), 2.0, (2, 4, 1, -2, 3, 5)),
    B((2000, 2500, 3000, 3500, 2200, 2800), 2.0, (0, 3, 5, 2, -1, 4)),
    B((5000, 6000, 7000, 8000, 6500, 5500), 1.5, (-3, 0, 3, 5, 2, -2)),
    B(14000, 0.8, (-6, -3, 0, 3, 1, -4)),
])

preset("Synths--pluck-attack.json", "Pluck Attack", 4, 5, [
    B(100, 0.9, (0, -3)),
    B(600, 1.2, (0, 2)),
    B(2500, 1.6, (1, 6), (0, 1.2), HARD),
    B(6000, 1.2, (0, 4)),
])

preset("Synths--resonant-filter-sweep.json", "Resonant Filter Sweep", 3, 10, [
    B((150, 9000), 8.0, 12.0, 0.8, TANH),              # squelchy resonance
    B((500, 19000), 0.8, (-14, -6)),
    B(50, 0.8, 2.0),
])

preset("Synths--sub-bass-focus.json", "Sub Bass Focus", 4, 5, [
    B(30, 1.0, (2, 3)),
    B(55, 1.2, (3.5, 6), (0.2, 1.5), TUBE),
    B(110, 1.4, (0, 2), (0, 1.0), TANH),
    B(220, 1.0, (-1, -5)),                             # keep the focus below it
])

preset("Synths--supersaw-sculptor.json", "Supersaw Sculptor", 6, 5, [
    B(100, 0.9, (0, -2)),
    B(350, 1.2, (-1, -5)),                             # mud of stacked saws
    B(1500, 1.0, (0, 2)),
    B(4500, 1.4, (1, 5), (0, 0.8), SOFT),              # the sheen
    B(8000, 1.2, (0, 3)),
    B(14000, 0.8, (0, 4)),
])


# --- Vocals -----------------------------------------------------------------

preset("Vocals--background-shaper.json", "Background Vocal Shaper", 8, 5, [
    B(80, 0.8, (-4, -10)),
    B(200, 1.0, (-2, -5)),                             # thin out the proximity
    B(450, 1.2, (-1, -3)),
    B(1000, 1.0, (0, -1)),
    B(3500, 1.2, (0, -4)),                             # push them behind the lead
    B(6500, 2.5, (-1, -4)),
    B(11000, 0.9, (1, 3)),                             # but keep them airy
    B(16000, 0.8, (0, 2)),
])

preset("Vocals--de-esser.json", "Vocal De-Esser", 8, 5, [
    B(70, 0.8, -3),
    B(250, 1.0, -1),
    B(3000, 1.2, 1),                                   # keep intelligibility
    B((6000, 7500), 3.0, (-5, -12)),                   # the sibilance, deepening and rising
    B((4800, 6000), 4.0, (-3, -6)),
    B((7800, 9000), 4.0, (-3.5, -8)),
    B(12000, 1.0, (1.5, 0.5)),                         # air above it stays
    B(16000, 0.8, 0.5),
])

preset("Vocals--formant-sweep.json", "Formant Sweep", 6, 12, [
    B((300, 500, 700, 550, 400, 320, 600, 750, 450, 300, 650, 800), 5.0, 8.0, 0.3, SOFT),
    B((870, 1400, 1100, 1800, 2200, 2300, 1200, 1000, 1900, 2400, 1600, 1300), 5.0, 7.0),
    B((2240, 2400, 2450, 2500, 2700, 3000, 2500, 2400, 2600, 3100, 2800, 2450), 5.0, 5.0),
    B(100, 0.8, -4),
    B(450, 1.0, -2),
    B(9000, 0.8, -2),
])


def glitch(k, t, salt):
    """Deterministic pseudo-random value in [-1, 1] for band k at state position t."""
    x = math.sin((k + 1) * 12.9898 + round(t * 11) * 78.233 + salt) * 43758.5453
    return 2 * (x - math.floor(x)) - 1


preset("Vocals--glitch.json", "Vocal Glitch", 12, 12, [
    # Every state scatters narrow peaks and notches to new places.
    B(lambda t, k=k: geo(150, 12000, (k + 0.5 + 0.45 * glitch(k, t, 1.0)) / 12), 8.0,
      lambda t, k=k: 9.0 * glitch(k, t, 2.0), lambda t, k=k: 1.5 + 1.5 * glitch(k, t, 3.0),
      (HARD, TANH, HARD, NONE, HARD, SOFT, HARD, TANH, NONE, HARD, TUBE, HARD)[k])
    for k in range(12)
])

preset("Vocals--presence-boost.json", "Vocal Presence", 6, 4, [
    B(90, 0.8, (-2, -4)),
    B(300, 1.0, (-1, -3)),
    B(1200, 1.0, (0, 1)),
    B(3500, 1.2, (1, 6)),                              # presence
    B(5500, 1.4, (0, 2)),
    B(11000, 0.8, (0, 3)),
])

preset("Vocals--radio-ready.json", "Radio Ready", 10, 5, [
    B(50, 0.8, (-4, -10)),
    B(100, 1.0, (-1, -4)),
    B(200, 1.0, (0, 1)),
    B(350, 1.2, (-1, -4)),                             # mud
    B(900, 1.2, (0, -1)),
    B(2000, 1.2, (0, 2)),
    B(3500, 1.4, (1, 5), (0, 0.8), SOFT),              # broadcast presence
    B(6500, 3.0, (0, -2)),
    B(10000, 1.0, (1, 3)),
    B(15000, 0.8, (1, 4)),
])

preset("Vocals--resonant-character.json", "Resonant Character", 6, 5, [
    B(120, 0.8, (0, -3)),
    B((900, 1100), 6.0, (2, 8), (0, 1.0), TANH),       # narrow vocal-tract resonances
    B((1700, 2100), 6.0, (2, 7)),
    B((2700, 3200), 6.0, (1, 6)),
    B(500, 1.2, (0, -3)),
    B(9000, 0.8, (0, -2)),
])

preset("Vocals--telephone-lofi.json", "Telephone Lo-Fi", 10, 5, [
    # A phone line: 300 Hz - 3.4 kHz, tighter and dirtier as it goes.
    B(30, 0.7, -18),
    B(80, 1.0, -18),
    B((160, 200), 1.4, (-12, -16)),
    B(400, 1.5, (0, -2)),
    B(1400, 0.8, (4, 5.5), (1.0, 3.0), HARD),
    B(2500, 2.0, (2, 4)),
    B((6000, 4800), 1.4, (-14, -18)),
    B(8500, 1.0, -18),
    B(12000, 0.8, -18),
    B(17000, 0.7, -16),
])

preset("Vocals--vintage-mic.json", "Vintage Mic Character", 8, 5, [
    B(60, 0.8, (-2, -5)),
    B(150, 1.0, (1, 4), (0.2, 1.2), TUBE),             # proximity warmth
    B(400, 1.2, (0, 1)),
    B(1000, 1.0, (0, -1)),
    B(3000, 1.2, (0, 2)),
    B(5000, 1.6, (1, 4), (0, 0.6), TUBE),              # the capsule's presence peak
    B(11000, 0.8, (-1, -4)),                           # soft top
    B(16000, 0.7, (-2, -7)),
])

VOWEL_ORDER = ("a", "e", "i", "o", "u")


def formant_keys(k):
    """The k-th formant of the five vowels in turn, one key per state."""
    return tuple(VOWELS[v][k] for v in VOWEL_ORDER)


def between(a, b):
    """Keys midway (on a log scale) between two formant journeys."""
    return tuple(math.sqrt(x * y) for x, y in zip(a, b))


F1, F2, F3 = formant_keys(0), formant_keys(1), formant_keys(2)

preset("Vocals--vovcal-formants.json", "Vowel Formants", 16, 5, [
    # One vowel per state (a, e, i, o, u): narrow peaks ride on the three
    # formants, broad ones give them body, and moving dips between the
    # formants keep the peaks apart, so each state speaks its own vowel.
    B(F1, 6.0, 10.0), B(F2, 7.0, 9.0), B(F3, 8.0, 6.0),
    B(F1, 2.0, 2.5), B(F2, 2.5, 2.5), B(F3, 3.0, 1.5),
    B(between(F1, F2), 4.0, -5.0), B(between(F2, F3), 4.0, -5.0),
    B(200, 2.0, -2.0),
    B(3600, 3.0, 2.0),                                 # the singer's ring
    B(60, 0.7, -6.0), B(120, 1.0, -3.0),               # no chest below the voice
    B(4000, 1.5, -3.0), B(6000, 1.0, -6.0),            # a throat, not a microphone
    B(9000, 0.8, -8.0), B(14000, 0.7, -8.0),
])

preset("Vocals--warmth.json", "Vocal Warmth", 6, 4, [
    B(80, 0.8, (-2, -3)),
    B(180, 1.0, (1, 4), (0.2, 1.2), TUBE),             # chest
    B(350, 1.0, (0, 2)),
    B(3000, 1.2, (0, -1)),
    B(7000, 1.5, (0, -3)),                             # smooth the edge
    B(12000, 0.8, (0, -2)),
])


# --- Woodwinds --------------------------------------------------------------

preset("Woodwinds--breath-and-air.json", "Breath & Air", 5, 5, [
    B(200, 1.0, (0, -2)),
    B(1500, 1.0, (0, -1)),
    B(5000, 1.4, (1, 4)),                              # breath
    B(10000, 1.0, (2, 5)),                             # air
    B(15000, 0.8, (2, 5)),
])

preset("Woodwinds--classical-to-jazz.json", "Classical to Jazz", 5, 5, [
    B(200, 1.0, (0, 3), (0, 1.2), TUBE),               # warmth
    B(800, 1.2, (-1, 3), (0, 1.5), TUBE),              # honk
    B(2500, 1.2, (1, 2)),
    B(6000, 1.0, (2, -2)),
    B(12000, 0.8, (3, -4)),                            # classical air, jazz darkness
])

preset("Woodwinds--reed-character.json", "Reed Character", 4, 5, [
    B(300, 1.2, (1, 3), (0, 1.2), TUBE),
    B(1200, 1.6, (1, 5), (0, 1.5), TANH),              # reed buzz
    B(2800, 1.6, (0, 3)),
    B(8000, 0.8, (0, -3)),
])

preset("Woodwinds--reed-resonance.json", "Reed Resonance", 6, 5, [
    B(150, 0.8, (0, -3)),
    B((1000, 1150), 6.0, (2, 7)),
    B((1700, 1950), 6.0, (2, 6)),
    B((2600, 3000), 6.0, (1, 5), (0, 0.8), TANH),
    B(500, 1.2, (0, -2)),
    B(9000, 0.8, (0, -2)),
])

preset("Woodwinds--solo-spotlight.json", "Solo Spotlight", 6, 5, [
    B(100, 0.8, (-1, -5)),
    B(300, 1.0, (0, -2)),
    B(1000, 1.0, (1, 3)),
    B(2500, 1.2, (1, 4)),
    B(6000, 1.0, (0, 2)),
    B(12000, 0.8, (1, 3)),
])

preset("Woodwinds--warmth-to-presence.json", "Warmth to Presence", 5, 5, [
    B(150, 1.0, (3, -2)),
    B(400, 1.0, (2, -1)),
    B(1200, 1.0, (0, 1)),
    B(3000, 1.2, (-2, 4)),
    B(8000, 0.9, (-2, 2)),
])


# --- output -----------------------------------------------------------------

SAMPLE_RATE = 48000.0
RANGES = dict(freq=(20, 20000), q=(0.5, 10), gain=(-24, 24), drive=(0, 3))


def make_point(band, t):
    f, q, g, d, s = band
    return {
        "freq": int(round(at(f, t, geometric=True))),
        "q": round(at(q, t), 2) + 0.0,
        "gain": round(at(g, t), 1) + 0.0,
        "drive": round(at(d, t), 2) + 0.0,
        "satType": pick(s, t),
    }


def make_states(p):
    if p["rows"] is not None:
        return [[dict(freq=f, q=float(q), gain=float(g), drive=float(d), satType=s)
                 for f, q, g, d, s in row] for row in p["rows"]]
    n = p["numStates"]
    return [[make_point(band, i / (n - 1)) for band in p["bands"]] for i in range(n)]


def peak_db(point, f):
    """Magnitude in dB of one peak filter (the engine's biquad) at frequency f."""
    w0 = 2 * math.pi * point["freq"] / SAMPLE_RATE
    a = 10 ** (point["gain"] / 40)
    alpha = math.sin(w0) / (2 * point["q"])
    b = (1 + alpha * a, -2 * math.cos(w0), 1 - alpha * a)
    den = (1 + alpha / a, -2 * math.cos(w0), 1 - alpha / a)
    z = complex(math.cos(2 * math.pi * f / SAMPLE_RATE), -math.sin(2 * math.pi * f / SAMPLE_RATE))
    num = b[0] + b[1] * z + b[2] * z * z
    dn = den[0] + den[1] * z + den[2] * z * z
    return 20 * math.log10(abs(num / dn))


GRID = [20 * 1000 ** (k / 119) for k in range(120)]   # 20 Hz - 20 kHz


def response(state):
    return [sum(peak_db(p, f) for p in state) for f in GRID]


def audibly_different(a, b):
    if any(p["satType"] != q["satType"] or abs(p["drive"] - q["drive"]) >= 0.25 for p, q in zip(a, b)):
        return True
    return max(abs(x - y) for x, y in zip(response(a), response(b))) >= 1.0


def check(p, states):
    where = p["file"]
    assert len(states) == p["numStates"], (where, "state count", len(states))
    for s, state in enumerate(states):
        assert len(state) == p["numPoints"], (where, "points in state", s + 1, len(state))
        for point in state:
            assert point["satType"] in SAT_TYPES, (where, point)
            for key, (lo, hi) in RANGES.items():
                assert lo <= point[key] <= hi, (where, "state", s + 1, key, point[key])
    for s in range(len(states) - 1):
        assert audibly_different(states[s], states[s + 1]), (where, "states too alike", s + 1, s + 2)


def document(p, states):
    doc = {"preset": {"name": p["name"], "numPoints": p["numPoints"], "states": states}}
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    return (text.replace("\n", "\r\n") + "\r\n").encode("utf-8")


def report(p, states):
    print("%-40s" % p["file"])
    for s, state in enumerate(states):
        r = response(state)
        hi = max(range(len(r)), key=lambda k: r[k])
        lo = min(range(len(r)), key=lambda k: r[k])
        power = [10 ** (x / 10) for x in r]
        centroid = 2 ** (sum(w * math.log2(f) for w, f in zip(power, GRID)) / sum(power))
        print("   %2d  max %+6.1f dB @ %5.0f   min %+6.1f dB @ %5.0f   centroid %5.0f Hz"
              % (s + 1, r[hi], GRID[hi], r[lo], GRID[lo], centroid))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "presets"))
    parser.add_argument("--report", action="store_true", help="print each state's response summary")
    args = parser.parse_args()

    files = [p["file"] for p in PRESETS]
    assert len(set(files)) == len(files), "duplicate file names"
    os.makedirs(args.out, exist_ok=True)
    for p in PRESETS:
        states = make_states(p)
        check(p, states)
        if args.report:
            report(p, states)
        with open(os.path.join(args.out, p["file"]), "wb") as f:
            f.write(document(p, states))
    return 0


if __name__ == "__main__":
    sys.exit(main())
