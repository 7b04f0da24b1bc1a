// A modal question with a few answers, drawn in the page's own style. The
// keyboard stays inside it (Tab cycles its buttons), Escape gives the
// cancelling answer and focus goes back where it was.

import { h, uniqueId } from "./dom";

export interface Choice<T extends string> {
    id: T;
    label: string;
    primary?: boolean;
}

export function askChoice<T extends string>(title: string, message: string, choices: readonly Choice<T>[], cancel: T): Promise<T> {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const titleId = uniqueId("dialog-title");
    const messageId = uniqueId("dialog-message");
    const buttons = choices.map((c) => h("button", { type: "button", class: "text-button" + (c.primary ? " primary" : ""), "data-choice": c.id, text: c.label }));
    const box = h("div", { class: "choice-dialog", role: "alertdialog", "aria-modal": "true", "aria-labelledby": titleId, "aria-describedby": messageId },
                  h("h2", { id: titleId, class: "choice-title", text: title }),
                  h("p", { id: messageId, class: "choice-message", text: message }),
                  h("div", { class: "choice-buttons" }, ...buttons));
    const overlay = h("div", { class: "choice-overlay" }, box);

    return new Promise((resolve) => {
        const close = (answer: T) => {
            overlay.remove();
            previous?.focus();
            resolve(answer);
        };
        buttons.forEach((button, i) => button.addEventListener("click", () => close(choices[i].id)));
        overlay.addEventListener("keydown", (e) => {
            // Shortcuts (the page's Ctrl+Z, the browser's text undo) wait until the question is answered.
            e.stopPropagation();
            if (e.ctrlKey || e.metaKey || e.altKey) {
                e.preventDefault();
            } else if (e.key === "Escape") {
                e.preventDefault();
                close(cancel);
            } else if (e.key === "Tab") {
                e.preventDefault();
                const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
                const next = (at + (e.shiftKey ? -1 : 1) + buttons.length) % buttons.length;
                buttons[at < 0 ? 0 : next].focus();
            }
        });
        // A press outside the box is no answer: the question stays.
        overlay.addEventListener("pointerdown", (e) => {
            if (e.target === overlay) {
                e.preventDefault();
                (buttons.find((b) => b === document.activeElement) ?? buttons[0]).focus();
            }
        });
        document.body.append(overlay);
        (buttons[choices.findIndex((c) => c.primary)] ?? buttons[0]).focus();
    });
}
