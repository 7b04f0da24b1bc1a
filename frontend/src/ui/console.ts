// The backend log: lines from "backendLog" events, shown in a collapsible
// console. Lines arriving between two frames are appended in one go.

import { h, setText } from "./dom";

const maxLines = 500;

export class LogConsole {
    readonly element: HTMLDetailsElement;
    private readonly body: HTMLElement;
    private readonly badge: HTMLElement;
    private readonly pending: string[] = [];
    private unseen = 0;
    private flushRequested = false;

    constructor(private readonly fetchPending: () => Promise<string[]>) {
        this.body = h("div", { class: "log-lines", role: "log", "aria-live": "off", tabindex: 0, "aria-label": "Plug-in log" });
        this.badge = h("span", { class: "log-badge" });
        const clear = h("button", { type: "button", class: "text-button", "aria-label": "Clear the log", text: "Clear" });
        clear.addEventListener("click", (e) => {
            e.preventDefault();
            this.body.replaceChildren();
        });
        const summary = h("summary", { class: "log-summary" }, h("span", { text: "Log" }), this.badge);
        this.element = h("details", { class: "log-console" }, summary, h("div", { class: "log-tools" }, clear), this.body);
        this.element.addEventListener("toggle", () => {
            if (this.element.open) {
                this.unseen = 0;
                setText(this.badge, "");
                void this.fetchPending().then((lines) => lines.forEach((l) => this.add(l)));
                this.body.scrollTop = this.body.scrollHeight;
            }
        });
    }

    add(line: string): void {
        this.pending.push(line);
        if (this.pending.length > maxLines)
            this.pending.splice(0, this.pending.length - maxLines);
        if (!this.flushRequested) {
            this.flushRequested = true;
            requestAnimationFrame(() => this.flush());
        }
    }

    get lineCount(): number {
        return this.body.childElementCount + this.pending.length;
    }

    private flush(): void {
        this.flushRequested = false;
        // Reading the scroll position forces a layout: only an open console needs it.
        const atBottom = this.element.open && this.body.scrollTop + this.body.clientHeight >= this.body.scrollHeight - 4;
        const fragment = document.createDocumentFragment();
        for (const line of this.pending)
            fragment.append(h("div", { class: "log-line", text: line }));
        if (!this.element.open) {
            this.unseen += this.pending.length;
            setText(this.badge, String(Math.min(this.unseen, 999)) + (this.unseen > 999 ? "+" : ""));
        }
        this.pending.length = 0;
        this.body.append(fragment);
        const excess = this.body.childElementCount - maxLines;
        for (let i = 0; i < excess; ++i)
            this.body.firstElementChild?.remove();
        if (atBottom)
            this.body.scrollTop = this.body.scrollHeight;
    }
}
