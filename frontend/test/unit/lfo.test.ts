// The LFO plot draws the engine's waveforms: both sides check themselves
// against one committed table, so the live dot sits on the drawn line.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { lfoValueAt } from "../../src/dsp/lfo";
import { readFixture } from "./fixtures";

interface Row {
    waveform: number;
    phase: number;
    phaseOffset?: number;
    value: number;
}

const fixture = readFixture<{ tolerance: number; rows: Row[] }>("lfo-waveforms.json");

describe("LFO waveforms as the engine plays them", () => {
    it("every row of the shared table", () => {
        assert.ok(fixture.rows.length >= 40);
        for (const waveform of [0, 1, 2, 3])
            assert.ok(fixture.rows.some((r) => r.waveform === waveform), `waveform ${waveform} has rows`);
        for (const r of fixture.rows) {
            const value = lfoValueAt(r.waveform, r.phase, r.phaseOffset ?? 0);
            assert.ok(Math.abs(value - r.value) <= fixture.tolerance,
                      `waveform ${r.waveform} at phase ${r.phase} (offset ${r.phaseOffset ?? 0}): page ${value}, engine ${r.value}`);
        }
    });
});
