// Compiles the TypeScript tests (and what they import) into .test-build/ so
// Node's own test runner can run them without a loader.
import { build } from "esbuild";
import { readdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(root, ".test-build");
rmSync(out, { recursive: true, force: true });

const entries = [];
for (const folder of ["unit", "browser", "load"])
    for (const file of readdirSync(join(root, "test", folder)))
        if (file.endsWith(".test.ts"))
            entries.push(join(root, "test", folder, file));
entries.push(join(root, "tools/screenshot.ts"));

await build({
    entryPoints: entries,
    outdir: out,
    outbase: root,
    outExtension: { ".js": ".mjs" },
    bundle: true,
    platform: "node",
    format: "esm",
    target: ["node20"],
    packages: "external",
    sourcemap: "inline",
    logLevel: "warning",
});
