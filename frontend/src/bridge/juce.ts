// The page's side of the plug-in's web bridge: native calls, backend events,
// initialisation data and the parameter relays. Written against the event
// protocol of JUCE's WebBrowserComponent (events are JSON payloads under an
// identifier; a native call is an "__juce__invoke" event answered by
// "__juce__complete").

export type Listener = (payload: unknown) => void;

export interface JuceBackend {
    addEventListener(eventId: string, fn: Listener): unknown;
    emitEvent(eventId: string, payload: unknown): void;
}

export interface JuceGlobal {
    backend: JuceBackend;
    initialisationData?: Record<string, unknown>;
}

const invokeEvent = "__juce__invoke";
const completeEvent = "__juce__complete";
const parameterIndexEvent = "__juce__controlParameterIndexChanged";

export class NativeFunctionMissing extends Error {
    constructor(readonly functionName: string) {
        super(`The plug-in offers no function "${functionName}"`);
        this.name = "NativeFunctionMissing";
    }
}

export class Bridge {
    private readonly juce: JuceGlobal | undefined;
    private readonly pending = new Map<number, (result: unknown) => void>();
    private readonly listeners = new Map<string, Set<Listener>>();
    private nextResultId = 0;
    private lastParameterIndex: number | null = null;

    constructor(juce: JuceGlobal | undefined) {
        this.juce = juce && typeof juce.backend?.emitEvent === "function" ? juce : undefined;
        if (this.juce) {
            this.juce.backend.addEventListener(completeEvent, (payload) => this.complete(payload));
        }
    }

    get connected(): boolean {
        return this.juce !== undefined;
    }

    // Initialisation data arrive as arrays (one element per value given).
    initValues(key: string): unknown[] {
        const value = this.juce?.initialisationData?.[key];
        return Array.isArray(value) ? value : [];
    }

    initString(key: string): string | undefined {
        const first = this.initValues(key)[0];
        return typeof first === "string" ? first : undefined;
    }

    get isPro(): boolean {
        return this.initString("isPro") === "true";
    }

    hasFunction(name: string): boolean {
        return this.initValues("__juce__functions").includes(name);
    }

    // Calls a native function; its reply resolves the promise. A function the
    // plug-in does not register rejects at once instead of waiting forever.
    call(name: string, ...params: unknown[]): Promise<unknown> {
        if (!this.juce || !this.hasFunction(name))
            return Promise.reject(new NativeFunctionMissing(name));

        const resultId = this.nextResultId++;
        return new Promise((resolve) => {
            this.pending.set(resultId, resolve);
            this.juce!.backend.emitEvent(invokeEvent, { name, params, resultId });
        });
    }

    on(eventId: string, fn: Listener): () => void {
        let set = this.listeners.get(eventId);
        if (!set) {
            set = new Set();
            this.listeners.set(eventId, set);
            this.juce?.backend.addEventListener(eventId, (payload) => {
                for (const listener of this.listeners.get(eventId) ?? [])
                    listener(payload);
            });
        }
        set.add(fn);
        return () => set!.delete(fn);
    }

    emit(eventId: string, payload: unknown): void {
        this.juce?.backend.emitEvent(eventId, payload);
    }

    // Tells the host which parameter's control is under the pointer (-1: none).
    reportParameterIndex(index: number): void {
        if (index === this.lastParameterIndex)
            return;
        this.lastParameterIndex = index;
        this.emit(parameterIndexEvent, index);
    }

    get pendingCalls(): number {
        return this.pending.size;
    }

    private complete(payload: unknown): void {
        if (typeof payload !== "object" || payload === null)
            return;
        const { promiseId, result } = payload as { promiseId?: unknown; result?: unknown };
        if (typeof promiseId !== "number")
            return;
        const resolve = this.pending.get(promiseId);
        if (resolve) {
            this.pending.delete(promiseId);
            resolve(result);
        }
    }
}

export interface SliderProperties {
    start: number;
    end: number;
    skew: number;
    name: string;
    label: string;
    numSteps: number;
    interval: number;
    parameterIndex: number;
}

type ChangeListener = () => void;

// Mirrors one WebSliderRelay: values travel as the parameter's own (scaled)
// value; the normalised form follows the relay's range and skew.
export class SliderRelay {
    readonly identifier: string;
    properties: SliderProperties;
    private value: number;
    private gestures = 0;
    private readonly valueListeners = new Set<ChangeListener>();
    private readonly propertyListeners = new Set<ChangeListener>();
    private readonly gestureEndListeners = new Set<ChangeListener>();

    constructor(private readonly bridge: Bridge, readonly name: string, fallback: SliderProperties, initial: number) {
        this.identifier = "__juce__slider" + name;
        this.properties = { ...fallback };
        this.value = initial;
        bridge.on(this.identifier, (event) => this.handle(event));
        bridge.emit(this.identifier, { eventType: "requestInitialUpdate" });
    }

    get scaled(): number {
        return this.value;
    }

    get normalised(): number {
        return this.toNormalised(this.value);
    }

    toNormalised(scaled: number): number {
        const { start, end, skew } = this.properties;
        if (end <= start)
            return 0;
        const proportion = Math.min(1, Math.max(0, (scaled - start) / (end - start)));
        return skew === 1 ? proportion : Math.pow(proportion, skew);
    }

    fromNormalised(normalised: number): number {
        const { start, end, skew } = this.properties;
        const proportion = Math.min(1, Math.max(0, normalised));
        return start + (end - start) * (skew === 1 ? proportion : Math.pow(proportion, 1 / skew));
    }

    snap(scaled: number): number {
        const { start, end, interval } = this.properties;
        const clamped = Math.min(end, Math.max(start, scaled));
        if (!(interval > 0))
            return clamped;
        const snapped = start + interval * Math.floor((clamped - start) / interval + 0.5);
        return Math.min(end, Math.max(start, snapped));
    }

    setScaled(scaled: number): void {
        const next = this.snap(scaled);
        if (next === this.value)
            return;
        this.value = next;
        this.bridge.emit(this.identifier, { eventType: "valueChanged", value: next });
        this.notify(this.valueListeners);
    }

    dragStarted(): void {
        this.gestures++;
        this.bridge.emit(this.identifier, { eventType: "sliderDragStarted" });
    }

    dragEnded(): void {
        this.gestures = Math.max(0, this.gestures - 1);
        this.bridge.emit(this.identifier, { eventType: "sliderDragEnded" });
        this.notify(this.gestureEndListeners);
    }

    // After the plug-in was told that a gesture ended (it may now hold a new undo step).
    onGestureEnd(fn: ChangeListener): void {
        this.gestureEndListeners.add(fn);
    }

    onValue(fn: ChangeListener): void {
        this.valueListeners.add(fn);
    }

    onProperties(fn: ChangeListener): void {
        this.propertyListeners.add(fn);
    }

    private handle(event: unknown): void {
        if (typeof event !== "object" || event === null)
            return;
        const e = event as Record<string, unknown>;
        if (e.eventType === "valueChanged" && typeof e.value === "number" && Number.isFinite(e.value)) {
            // While the user drags, the plug-in echoes values the page sent a
            // moment ago; taking them would make the control jitter back.
            if (this.gestures > 0)
                return;
            this.value = e.value;
            this.notify(this.valueListeners);
        } else if (e.eventType === "propertiesChanged") {
            this.properties = mergeProperties(this.properties, e);
            this.notify(this.propertyListeners);
        }
    }

    private notify(set: Set<ChangeListener>): void {
        for (const fn of set)
            fn();
    }
}

function mergeProperties(current: SliderProperties, e: Record<string, unknown>): SliderProperties {
    const num = (key: keyof SliderProperties, fallback: number) =>
        typeof e[key] === "number" && Number.isFinite(e[key]) ? (e[key] as number) : fallback;
    const str = (key: keyof SliderProperties, fallback: string) => (typeof e[key] === "string" ? (e[key] as string) : fallback);
    const next: SliderProperties = {
        start: num("start", current.start),
        end: num("end", current.end),
        skew: num("skew", current.skew),
        name: str("name", current.name),
        label: str("label", current.label),
        numSteps: num("numSteps", current.numSteps),
        interval: num("interval", current.interval),
        parameterIndex: num("parameterIndex", current.parameterIndex),
    };
    if (!(next.end > next.start) || !(next.skew > 0))
        return { ...current, name: next.name, label: next.label, parameterIndex: next.parameterIndex };
    return next;
}

// Mirrors one WebToggleButtonRelay.
export class ToggleRelay {
    readonly identifier: string;
    parameterIndex = -1;
    displayName = "";
    private value: boolean;
    private readonly valueListeners = new Set<ChangeListener>();
    private readonly gestureEndListeners = new Set<ChangeListener>();

    constructor(private readonly bridge: Bridge, readonly name: string, initial: boolean) {
        this.identifier = "__juce__toggle" + name;
        this.value = initial;
        bridge.on(this.identifier, (event) => this.handle(event));
        bridge.emit(this.identifier, { eventType: "requestInitialUpdate" });
    }

    get on(): boolean {
        return this.value;
    }

    set(on: boolean): void {
        this.value = on;
        this.bridge.emit(this.identifier, { eventType: "valueChanged", value: on });
        for (const fn of this.valueListeners)
            fn();
        // The plug-in takes a toggle's change as a complete gesture.
        for (const fn of this.gestureEndListeners)
            fn();
    }

    onValue(fn: ChangeListener): void {
        this.valueListeners.add(fn);
    }

    onGestureEnd(fn: ChangeListener): void {
        this.gestureEndListeners.add(fn);
    }

    private handle(event: unknown): void {
        if (typeof event !== "object" || event === null)
            return;
        const e = event as Record<string, unknown>;
        if (e.eventType === "valueChanged") {
            this.value = e.value === true || e.value === 1;
            for (const fn of this.valueListeners)
                fn();
        } else if (e.eventType === "propertiesChanged") {
            if (typeof e.parameterIndex === "number")
                this.parameterIndex = e.parameterIndex;
            if (typeof e.name === "string")
                this.displayName = e.name;
        }
    }
}
