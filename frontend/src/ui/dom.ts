// Small DOM helpers: the page builds its elements once and then only updates
// text, attributes and canvases.

type Attrs = Record<string, string | number | boolean | undefined>;
type Child = Node | string | null | undefined | false;

export function h<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Attrs = {}, ...children: Child[]): HTMLElementTagNameMap[K] {
    const el = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs)) {
        if (value === undefined || value === false)
            continue;
        if (key === "class")
            el.className = String(value);
        else if (key === "text")
            el.textContent = String(value);
        else
            el.setAttribute(key, value === true ? "" : String(value));
    }
    for (const child of children)
        if (child !== null && child !== undefined && child !== false)
            el.append(child);
    return el;
}

const svgNs = "http://www.w3.org/2000/svg";

export function svg<K extends keyof SVGElementTagNameMap>(tag: K, attrs: Attrs = {}, ...children: Node[]): SVGElementTagNameMap[K] {
    const el = document.createElementNS(svgNs, tag);
    for (const [key, value] of Object.entries(attrs))
        if (value !== undefined && value !== false)
            el.setAttribute(key, String(value));
    el.append(...children);
    return el;
}

export function setText(el: Element, text: string): void {
    if (el.textContent !== text)
        el.textContent = text;
}

export function setAttr(el: Element, name: string, value: string): void {
    if (el.getAttribute(name) !== value)
        el.setAttribute(name, value);
}

// Sizes a canvas's backing store to its CSS box times the device pixel ratio;
// returns the CSS size and whether anything changed.
export function fitCanvas(canvas: HTMLCanvasElement): { width: number; height: number; ratio: number; changed: boolean } {
    const ratio = Math.max(1, window.devicePixelRatio || 1);
    const width = Math.max(1, canvas.clientWidth);
    const height = Math.max(1, canvas.clientHeight);
    const w = Math.round(width * ratio);
    const hgt = Math.round(height * ratio);
    const changed = canvas.width !== w || canvas.height !== hgt;
    if (changed) {
        canvas.width = w;
        canvas.height = hgt;
    }
    return { width, height, ratio, changed };
}

let uid = 0;
export function uniqueId(prefix: string): string {
    return `${prefix}-${++uid}`;
}
