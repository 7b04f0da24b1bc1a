// Messages to the user: a toast near the top for results of what they did,
// errors kept until dismissed or replaced.

import { h } from "./dom";

export type Tone = "info" | "error" | "success";

export class Notifier {
    readonly element: HTMLElement;

    constructor() {
        this.element = h("div", { class: "toasts", "aria-live": "polite" });
    }

    show(message: string, tone: Tone = "info", timeoutMs = tone === "error" ? 8000 : 3500): void {
        const close = h("button", { class: "toast-close", type: "button", "aria-label": "Dismiss", text: "×" });
        const toast = h("div", { class: `toast toast-${tone}`, role: tone === "error" ? "alert" : "status" },
                        h("span", { class: "toast-text", text: message }), close);
        close.addEventListener("click", () => toast.remove());
        this.element.append(toast);
        while (this.element.children.length > 4)
            this.element.firstElementChild?.remove();
        window.setTimeout(() => toast.remove(), timeoutMs);
    }

    error(message: string): void {
        this.show(message, "error");
    }
}
