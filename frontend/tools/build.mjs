// Builds the page into dist/: one classic script (works from any origin the
// plug-in's resource provider uses), the stylesheet and index.html. Nothing is
// fetched at run time.
import { build } from "esbuild";
import { cpSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(root, "dist");

rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });

await build({
    entryPoints: [join(root, "src/main.ts")],
    outfile: join(dist, "app.js"),
    bundle: true,
    format: "iife",
    target: ["es2020"],
    minify: true,
    sourcemap: false,
    legalComments: "none",
    logLevel: "warning",
});

cpSync(join(root, "src/index.html"), join(dist, "index.html"));
cpSync(join(root, "src/styles.css"), join(dist, "styles.css"));
