// Builds the page into dist/: one classic script (works from any origin the
// plug-in's resource provider uses), the stylesheet and index.html. Nothing is
// fetched at run time.
//
// A file is replaced only when its bytes change, and then by a rename: a
// build that changes nothing touches nothing, so the plug-in build that packs
// dist/ (perhaps running at the same time) never repacks it for nothing and
// never reads a half-written page.
import { build } from "esbuild";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "dist");

const bundle = await build({
    entryPoints: [join(root, "src/main.ts")],
    outfile: join(dist, "app.js"),
    bundle: true,
    format: "iife",
    target: ["es2020"],
    minify: true,
    sourcemap: false,
    legalComments: "none",
    logLevel: "warning",
    write: false,
});

const outputs = new Map([
    ["app.js", Buffer.from(bundle.outputFiles[0].contents)],
    ["index.html", readFileSync(join(root, "src/index.html"))],
    ["styles.css", readFileSync(join(root, "src/styles.css"))],
]);

mkdirSync(dist, { recursive: true });
for (const [name, bytes] of outputs) {
    const path = join(dist, name);
    if (existsSync(path) && readFileSync(path).equals(bytes))
        continue;
    // Written beside dist/, not in it: a reader listing dist/ never sees it.
    const temp = join(root, `.${name}.${process.pid}.tmp`);
    writeFileSync(temp, bytes);
    renameSync(temp, path);
}
for (const name of readdirSync(dist))
    if (!outputs.has(name))
        rmSync(join(dist, name), { recursive: true, force: true });
