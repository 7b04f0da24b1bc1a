// The committed tables the page and the engine's tests share.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export function readFixture<T>(name: string): T {
    let dir = dirname(fileURLToPath(import.meta.url));
    while (!dir.endsWith("frontend"))
        dir = dirname(dir);
    return JSON.parse(readFileSync(join(dir, "test", "fixtures", name), "utf8")) as T;
}
