// Page errors go to the plug-in's "reportJsError". The plug-in already drops
// repeats within five seconds; the page also caps what one session can send,
// so an error in a 30 Hz handler cannot flood the bridge.

import { Bridge } from "../bridge/juce";

export interface PageError {
    message: string;
    source: string;
    line: number;
    column: number;
    stack: string;
    userAgent: string;
}

const repeatWindowMs = 5000;
const maxReportsPerPage = 50;

export class ErrorReporter {
    private readonly lastSent = new Map<string, number>();
    private sent = 0;

    constructor(private readonly bridge: Bridge, private readonly now: () => number = () => Date.now()) {}

    install(target: Window): void {
        target.addEventListener("error", (e) => {
            this.report({
                message: e.message || String(e.error ?? "Script error"),
                source: e.filename ?? "",
                line: e.lineno ?? 0,
                column: e.colno ?? 0,
                stack: e.error instanceof Error ? e.error.stack ?? "" : "",
                userAgent: target.navigator.userAgent,
            });
        });
        target.addEventListener("unhandledrejection", (e) => {
            const reason = e.reason;
            this.report({
                message: "Unhandled rejection: " + (reason instanceof Error ? reason.message : String(reason)),
                source: "",
                line: 0,
                column: 0,
                stack: reason instanceof Error ? reason.stack ?? "" : "",
                userAgent: target.navigator.userAgent,
            });
        });
    }

    // Returns whether the error was handed to the plug-in.
    report(error: PageError): boolean {
        const key = `${error.message}\n${error.source}:${error.line}:${error.column}`;
        const now = this.now();
        const last = this.lastSent.get(key);
        if ((last !== undefined && now - last < repeatWindowMs) || this.sent >= maxReportsPerPage)
            return false;
        this.lastSent.set(key, now);
        this.sent++;
        this.bridge.call("reportJsError", { ...error }).catch(() => {});
        return true;
    }
}
