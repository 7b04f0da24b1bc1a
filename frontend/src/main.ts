import { Bridge, JuceGlobal } from "./bridge/juce";
import { App } from "./app";

declare global {
    interface Window {
        __JUCE__?: JuceGlobal;
        vorq?: App;
    }
}

function boot(): void {
    const root = document.getElementById("app");
    if (!root)
        return;
    const app = new App(new Bridge(window.__JUCE__), root);
    window.vorq = app;
    void app.start();
}

if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", boot);
else
    boot();
