// Writes the service worker of a browser build: the digest of each of the game's files and
// one version for them all (the digest of that list).
//   node stamp-version.mjs DIR     (DIR: the folder served, with zelkora.html and the rest)
// Prints the version. Run after every change to a served file; the build runs it last.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = process.argv[2];
if (!dir || !existsSync(join(dir, 'zelkora.html'))) {
  console.error('usage: node stamp-version.mjs DIR (a browser build\'s folder with zelkora.html)');
  process.exit(2);
}
const template = join(dirname(fileURLToPath(import.meta.url)), '../../platform/frontend/browser/sw.js');

// The page, the script, the module, the data (assets and fonts), the manifest and its icons.
const names = ['index.html', 'zelkora.html', 'zelkora.js', 'zelkora.wasm', 'zelkora.data', 'zelkora.webmanifest'];
for (const name of readdirSync(join(dir, 'icons')).sort()) if (name.endsWith('.png')) names.push(`icons/${name}`);
const files = {};
for (const name of names) {
  const path = join(dir, name);
  if (!existsSync(path)) {
    console.error(`stamp-version: ${path} is missing`);
    process.exit(1);
  }
  files[name] = createHash('sha256').update(readFileSync(path)).digest('hex');
}
const version = createHash('sha256').update(names.map((n) => `${files[n]}  ${n}\n`).join('')).digest('hex').slice(0, 16);
const source = readFileSync(template, 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace('@FILES@', JSON.stringify(files, null, 2));
writeFileSync(join(dir, 'sw.js'), source);
console.log(version);
