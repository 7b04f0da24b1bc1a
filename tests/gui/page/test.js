// Drives the plug-in through the same bridge the real page uses and reports
// what it saw through the window tests' report function. The host asserts.
const juce = window.__JUCE__;
const backend = juce.backend;
const init = juce.initialisationData;
const functions = init.__juce__functions || [];
const status = (text) => { document.getElementById("status").textContent = text; };
const step = (text) => { document.getElementById("steps").textContent += text + "\n"; };

let nextCall = 1;
const pending = new Map();
backend.addEventListener("__juce__complete", ({ promiseId, result }) => {
  const resolve = pending.get(promiseId);
  pending.delete(promiseId);
  if (resolve) resolve(result);
});
function call(name, ...params) {
  return new Promise((resolve) => {
    const id = nextCall++;
    pending.set(id, resolve);
    backend.emitEvent("__juce__invoke", { name, params, resultId: id });
  });
}
const report = (what, data) => call("vorqTestReport", what, data);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(predicate, ms) {
  for (let waited = 0; waited < ms && !predicate(); waited += 20) await sleep(20);
  return predicate();
}

// Every event from the start: how many, the first and the latest payload.
const eventNames = ["backendLog", "interpolatedState", "presetChanged", "spectrumData", "limiterActive", "bypassActive"];
const seen = {};
for (const name of eventNames) {
  seen[name] = { count: 0, first: null, last: null, all: [] };
  backend.addEventListener(name, (payload) => {
    const s = seen[name];
    s.count++;
    if (s.count === 1) s.first = payload;
    s.last = payload;
    if (name === "backendLog" || name === "presetChanged" || name === "bypassActive") s.all.push(payload);
  });
}

// A relay's page side: the backend answers requestInitialUpdate with its
// properties and value, and echoes later changes.
function relay(kind, name) {
  const state = { name, id: "__juce__" + kind + name, value: null, properties: null, updates: 0 };
  backend.addEventListener(state.id, (event) => {
    if (event.eventType === "valueChanged") { state.value = event.value; state.updates++; }
    if (event.eventType === "propertiesChanged") state.properties = event;
  });
  backend.emitEvent(state.id, { eventType: "requestInitialUpdate" });
  return state;
}

async function run() {
  const morph = relay("slider", "morphSlider");
  const bypass = relay("toggle", "bypassToggle");
  const ours = {};
  for (const key of ["isPro", "pluginVersion", "companyName", "companyWebsite", "isDebug"]) ours[key] = init[key];
  await report("ready", { init: ours, functions, sliders: init.__juce__sliders, toggles: init.__juce__toggles });

  // Calls the host may cut short by closing the window.
  if (functions.includes("loadPreset"))
    for (let i = 0; i < 10; i++) call("loadPreset", "Basic 4-Band Morph");
  status("bridge calls in flight");

  await until(() => morph.properties !== null && morph.value !== null && bypass.value !== null, 5000);
  step("relays: morph " + morph.value + " bypass " + bypass.value);

  const replies = {};
  const representative = [
    ["sayHello", ["Vorq"]], ["getPresetNames", []], ["loadPreset", ["Basic 4-Band Morph"]],
    ["getCurrentPresetName", []], ["getCurrentPresetData", []], ["getBackendLogs", []],
    ["getUndoRedoState", []], ["getModulators", []], ["getModulationSidebarCollapsed", []],
    ["loadPreset", []],
  ];
  for (const [name, args] of representative) {
    if (!functions.includes(name)) continue;
    const reply = await call(name, ...args);
    (replies[name] = replies[name] || []).push(reply === undefined ? null : reply);
    step(name + " replied");
  }

  // Text beyond ASCII crosses the bridge both ways (a dropped message would
  // leave the call unanswered, hence the time-out).
  if (functions.includes("sayHello"))
    replies.sayHelloBeyondAscii = [await Promise.race([call("sayHello", "Zo\u00eb \u266a \u6771\u4eac"),
                                                       sleep(5000).then(() => "no reply within 5 s")])];

  // A reply many times larger than a pipe holds arrives whole.
  if (functions.includes("sayHello")) {
    const name = "0123456789abcdef".repeat(32768);
    const reply = await Promise.race([call("sayHello", name), sleep(20000).then(() => null)]);
    replies.sayHelloLarge = [reply === null ? "no reply within 20 s"
                                            : { length: reply.length, whole: reply === "Hello " + name }];
  }

  // A slider gesture: 0.75 of the range, snapped as the page's helper would.
  const p = morph.properties || { start: 0, end: 1, skew: 1, interval: 0 };
  const before = morph.value;
  let target = Math.pow(0.75, 1 / p.skew) * (p.end - p.start) + p.start;
  if (p.interval > 0) target = p.start + p.interval * Math.floor((target - p.start) / p.interval + 0.5);
  backend.emitEvent(morph.id, { eventType: "sliderDragStarted" });
  backend.emitEvent(morph.id, { eventType: "valueChanged", value: target });
  backend.emitEvent(morph.id, { eventType: "sliderDragEnded" });
  await report("moved", { before, target, properties: p });

  let undo = "unregistered";
  if (functions.includes("undo")) {
    const updates = morph.updates;
    undo = await call("undo");
    await until(() => morph.updates > updates, 2000);
  }
  await report("undone", { reply: undo, relayValue: morph.value });

  backend.emitEvent(bypass.id, { eventType: "valueChanged", value: true });
  await until(() => seen.bypassActive.all.includes(true), 3000);
  await report("bypassed", { relayValue: bypass.value });

  await until(() => eventNames.every((n) => seen[n].count > 0), 5000);
  const events = {};
  for (const name of eventNames) {
    const s = seen[name];
    events[name] = { count: s.count, first: s.first, last: s.last };
    if (name !== "spectrumData" && name !== "limiterActive") events[name].all = s.all.slice(0, 200);
  }
  status("done");
  await report("done", { replies, events });
}

run().catch((error) => report("failed", String(error && error.stack || error)));
