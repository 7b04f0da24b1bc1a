import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { clipToUtf8Bytes, fitAtCaret, maxPresetNameBytes, utf8Bytes } from "../../src/ui/nameLimit";

// The bytes of a name are the bytes of its file name before ".json".
const encoded = (text: string) => new TextEncoder().encode(text).length;

describe("preset names are limited in UTF-8 bytes, not UTF-16 units", () => {
    const cases: [string, string, number][] = [
        ["a", "ASCII, one byte a character", 250],
        ["é", "two bytes a character", 125],
        ["音", "three bytes (a name of 85 fails, 83 saves)", 83],
        ["🎹", "four bytes, two UTF-16 units", 62],
    ];
    for (const [character, what, longest] of cases) {
        it(`${what}: at most ${longest} characters`, () => {
            for (const count of [longest - 1, longest, longest + 1, 300]) {
                const clipped = clipToUtf8Bytes(character.repeat(count), maxPresetNameBytes);
                assert.equal(clipped, character.repeat(Math.min(count, longest)), `${count} characters`);
                assert.equal(utf8Bytes(clipped), encoded(clipped));
                assert.ok(encoded(clipped) <= maxPresetNameBytes);
            }
        });
    }

    it("never splits a character, also where a byte is left over", () => {
        assert.equal(clipToUtf8Bytes("a".repeat(249) + "é", maxPresetNameBytes), "a".repeat(249));
        assert.equal(clipToUtf8Bytes("a".repeat(248) + "🎹", maxPresetNameBytes), "a".repeat(248));
        assert.equal(clipToUtf8Bytes("", maxPresetNameBytes), "");
    });

    it("an edit past the limit loses the end of what was typed or pasted, before the caret", () => {
        const full = "a".repeat(249);
        assert.deepEqual(fitAtCaret("a".repeat(100) + "XYZ" + "a".repeat(149), 103, maxPresetNameBytes),
                         { value: "a".repeat(100) + "X" + "a".repeat(149), caret: 101 });
        assert.deepEqual(fitAtCaret("é" + full, 1, maxPresetNameBytes), { value: full, caret: 0 }, "a two-byte character does not fit in one");
        assert.deepEqual(fitAtCaret(full + "z", 250, maxPresetNameBytes), { value: full + "z", caret: 250 }, "the last byte fits");
        assert.deepEqual(fitAtCaret("音".repeat(90), 45, maxPresetNameBytes).value, "音".repeat(83));
    });
});
