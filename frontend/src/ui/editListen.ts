// While a preset is edited the plug-in plays the working preset at the Morph
// position (the solid curve) while the page edits one state (the dashed
// curve): edits to a state Morph is not on are not heard. This line says which
// is which and moves Morph onto the edited state as one ordinary, undoable
// Morph gesture.

import { SliderRelay } from "../bridge/juce";
import { h, setText } from "./dom";

export class EditListen {
    readonly element: HTMLElement;
    private readonly playing: HTMLElement;
    private readonly edited: HTMLElement;
    private readonly moveButton: HTMLButtonElement;
    private states = 0;
    private stateIndex = 0;

    constructor(private readonly morph: SliderRelay) {
        this.playing = h("span", { class: "listen-text" });
        this.edited = h("span", { class: "listen-text" });
        this.moveButton = h("button", { type: "button", class: "text-button listen-move" });
        this.moveButton.addEventListener("click", () => this.moveMorphToEditedState());
        this.element = h("div", { class: "edit-listen", role: "group", "aria-label": "What plays and what is edited" },
                         h("span", { class: "listen-item", title: "The solid curve: what the plug-in plays, the working preset at the Morph position" },
                           h("span", { class: "swatch swatch-solid", "aria-hidden": "true" }), this.playing),
                         h("span", { class: "listen-item", title: "The dashed curve and its handles: the state you edit" },
                           h("span", { class: "swatch swatch-dashed", "aria-hidden": "true" }), this.edited),
                         this.moveButton);
        morph.onValue(() => this.render());
        morph.onProperties(() => this.render());
        this.render();
    }

    show(states: number, stateIndex: number): void {
        this.states = states;
        this.stateIndex = stateIndex;
        this.render();
    }

    // The Morph value that puts the engine on the edited state (state i of n
    // sits at i/(n-1) of the range), rounded to a value the parameter takes.
    get targetMorph(): number {
        const position = this.states >= 2 ? this.stateIndex / (this.states - 1) : 0;
        return this.morph.snap(this.morph.fromNormalised(position));
    }

    get onEditedState(): boolean {
        return Math.abs(this.morph.scaled - this.targetMorph) <= Math.max(1e-6, this.morph.properties.interval / 2);
    }

    moveMorphToEditedState(): void {
        if (this.states < 2)
            return;
        this.morph.dragStarted();
        this.morph.setScaled(this.targetMorph);
        this.morph.dragEnded();
    }

    private render(): void {
        const position = this.states >= 2 ? this.morph.normalised * (this.states - 1) + 1 : 1;
        setText(this.playing, `Plays: state ${position.toFixed(2)}`);
        setText(this.edited, `Edits: state ${this.stateIndex + 1}`);
        setText(this.moveButton, `Morph to state ${this.stateIndex + 1}`);
        const there = this.onEditedState;
        this.moveButton.disabled = there || this.states < 2;
        this.moveButton.title = there ? "Morph is on the edited state: your edits are heard"
                                      : "Moves Morph onto the edited state so your edits are heard (one step in the undo history)";
    }
}
