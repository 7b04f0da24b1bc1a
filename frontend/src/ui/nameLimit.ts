// A user preset's file name is its name, byte for byte, followed by ".json",
// and a file name holds at most 255 bytes: the longest name that saves has 250
// bytes of UTF-8. A field's maxlength counts UTF-16 units, which are never more
// than the UTF-8 bytes, so it alone could let up to three times too much through.

export const maxPresetNameBytes = 250;

function utf8Length(codePoint: number): number {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

export function utf8Bytes(text: string): number {
    let bytes = 0;
    for (const ch of text)
        bytes += utf8Length(ch.codePointAt(0)!);
    return bytes;
}

// The longest start of text, in whole characters, of at most maxBytes bytes.
export function clipToUtf8Bytes(text: string, maxBytes: number): string {
    let bytes = 0, end = 0;
    for (const ch of text) {
        bytes += utf8Length(ch.codePointAt(0)!);
        if (bytes > maxBytes)
            break;
        end += ch.length;
    }
    return text.slice(0, end);
}

// What a field keeps of an edit that went past the limit: as maxlength does,
// the end of the typed or pasted text (just before the caret) is dropped.
export function fitAtCaret(value: string, caret: number, maxBytes: number): { value: string; caret: number } {
    if (utf8Bytes(value) <= maxBytes)
        return { value, caret };
    const after = value.slice(caret);
    const room = maxBytes - utf8Bytes(after);
    if (room < 0) {
        const clipped = clipToUtf8Bytes(value, maxBytes);
        return { value: clipped, caret: clipped.length };
    }
    const before = clipToUtf8Bytes(value.slice(0, caret), room);
    return { value: before + after, caret: before.length };
}

// Keeps a preset-name field within what saves, as the user types, pastes or
// drops text (left alone while an input method is composing).
export function limitPresetName(input: HTMLInputElement): void {
    input.maxLength = maxPresetNameBytes;
    const fit = (): void => {
        const fitted = fitAtCaret(input.value, input.selectionStart ?? input.value.length, maxPresetNameBytes);
        if (fitted.value !== input.value) {
            input.value = fitted.value;
            input.setSelectionRange(fitted.caret, fitted.caret);
        }
    };
    input.addEventListener("input", (e) => {
        if (!(e as InputEvent).isComposing)
            fit();
    });
    input.addEventListener("compositionend", fit);
}
