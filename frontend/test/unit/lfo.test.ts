// The LFO plot draws the engine's waveforms: both sides check themselves
// against one committed table, so the live dot sits on the drawn line.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { lfoValueAt } from "../../src/dsp/lfo";

function fixturePath(): string {
    let dir = dirname(fileURLToPath(import.meta.url));
    while (!dir.endsWith("frontend"))
        dir = dirname(dir);
    return join(dir, "test", "fixtures", "lfo-waveforms.json");
}

interface Row {
    waveform: number;
    phase: number;
    phaseOffset?: number;
    value: number;
}

const fixture = JSON.parse(readFileSync(fixturePath(), "utf8")) as { tolerance: number; rows: Row[] };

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
