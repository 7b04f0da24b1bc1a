import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { enginePoints, findSegment, isEngineOrder, msegValueAt, shapeSegment } from "../../src/dsp/mseg";

const near = (a: number, b: number, tol: number, what: string) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);

describe("segment shapes as the engine plays them", () => {
    const cases: [number, number, number, number, string][] = [
        [0.5, 0, 0, 0.5, "linear"],
        [0.5, 1, 0, 0.25, "ease-in with tension 0 is t squared"],
        [0.5, 1, 1, 0.0625, "ease-in with tension 1 is t to the fourth"],
        [0.3, 1, -1, 1, "ease-in with tension -1 jumps at once"],
        [0.5, 2, 0, 0.75, "ease-out with tension 0"],
        [0.3, 2, 1, 0, "ease-out with tension 1 holds"],
        [0.25, 3, 0, 0.105, "S-curve with tension 0"],
        [0.25, 3, 1, 0.0025, "S-curve with tension 1"],
        [0.9, 4, 0, 0, "hold"],
        [0.4, 17, 0, 0.4, "unknown types are linear"],
    ];
    for (const [t, type, tension, expected, why] of cases)
        it(why, () => near(shapeSegment(t, type, tension), expected, 0.001, why));
});

describe("points the engine plays", () => {
    it("sorts, pins the ends at 0 and 1, and fills an empty list with the rising default", () => {
        const played = enginePoints([{ time: 0.7, value: 0.2, curveType: 0, curveTension: 0 }, { time: 0.2, value: 0.9, curveType: 0, curveTension: 0 },
                                     { time: 0.5, value: 0.5, curveType: 0, curveTension: 0 }]);
        assert.deepEqual(played.map((p) => p.time), [0, 0.5, 1]);
        assert.deepEqual(enginePoints([]).map((p) => [p.time, p.value]), [[0, 0], [1, 1]]);
        assert.equal(isEngineOrder(played), true);
        assert.equal(isEngineOrder([{ time: 0.4, value: 0, curveType: 0, curveTension: 0 }]), false);
    });

    it("finds the segment that holds a position, the last one past the end", () => {
        const pts = enginePoints([{ time: 0, value: 0, curveType: 0, curveTension: 0 }, { time: 0.5, value: 1, curveType: 0, curveTension: 0 },
                                  { time: 1, value: 0, curveType: 0, curveTension: 0 }]);
        assert.equal(findSegment(pts, 0.25), 0);
        assert.equal(findSegment(pts, 0.5), 1);
        assert.equal(findSegment(pts, 1), 1);
        near(msegValueAt(pts, 0.75), 0.5, 1e-9, "value half-way down");
    });
});
